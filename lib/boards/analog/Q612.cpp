/*
 * Loads the calibration once and then turns converter readings into milliamps. Q612_Init has to
 * run before Q612_ReadAD, since the gain and offset stay zero until then and would scale every
 * reading to 0.
 */
#include "lib/boards/analog/Q612.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q612_ADGain = 0, Q612_ADOffset = 0;

uint16_t Q612_Init() {
    EE_InitForBoard(612);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    uint16_t flags = 0;
    Q612_ADGain = Analog_CheckValue(Q612_ReadADGain(), Analog_Gain20(), 1, &flags);
    Q612_ADOffset = Analog_CheckValue(Q612_ReadADOffset(), 0.0f, 2, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    // Q612_ReadAD converts with false, which leaves the direction of PIO14 alone, so the pin is
    // made an input here.
    SetPioDir_14(1);
    SetPioHigh_9();
    return flags;
}

uint16_t Q612_GetLibVersion() { return 0x200; }
float Q612_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q612_ReadADOffset() { return Analog_ReadOffsetField(8); }

float Q612_ReadAD(int16_t channel) {
    if (channel < 0) return 0.0f;
    hal_outb(0, uint8_t(uint8_t((channel & 3) << 6) | uint8_t(Q242_iMem_DO)));
    float v = Analog_Scale(Analog_Convert(false), Q612_ADGain, Q612_ADOffset);
    return v > 20.0f ? 20.0f : v;
}
