/*
 * Loads the board's calibration and turns multiplexed A/D conversions into scaled readings.
 * Q611_Init comes first, as gain and offset are 0 until then.
 */
#include "lib/boards/analog/Q611.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/core/pio.h"

float Q611_ADGain = 0, Q611_ADOffset = 0;

uint16_t Q611_Init() {
    EE_InitForBoard(611);
    uint16_t flags = 0;
    Q611_ADGain = Analog_CheckValue(Q611_ReadADGain(), Analog_Gain20(), 1, &flags);
    Q611_ADOffset = Analog_CheckValue(Q611_ReadADOffset(), 0.0f, 2, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    SetPioDir_14(1);
    SetPioHigh_9();
    return flags;
}

uint16_t Q611_GetLibVersion() { return 0x200; }
float Q611_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q611_ReadADOffset() { return Analog_ReadOffsetField(8); }

// Only the low three bits select the input, so channel 9 reads input 1. Readings above 20.0 are
// cut to 20.0; there is no lower limit.
float Q611_ReadAD(int16_t channel) {
    if (channel < 0) return 0.0f;
    hal_outb(0, uint8_t(channel & 7));
    float v = Analog_Scale(Analog_Convert(false), Q611_ADGain, Q611_ADOffset);
    return v > 20.0f ? 20.0f : v;
}
