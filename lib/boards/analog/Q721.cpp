/*
 * Measures one voltage and drives another, each through its own gain and offset from the EEPROM or
 * the defaults. Both directions use PIO4 and PIO14, so a conversion first turns PIO14 back into an
 * input after an output write. Q721_Init must come first: the output code is a division by a gain
 * that starts at zero.
 */
#include "lib/boards/analog/Q721.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q721_ADGain = 0, Q721_ADOffset = 0, Q721_DAGain = 0, Q721_DAOffset = 0;

namespace {
void select_da() { SetPioLow_1(); }
void deselect_da() { SetPioHigh_1(); }
}  // namespace

uint16_t Q721_Init() {
    EE_InitForBoard(721);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    uint16_t flags = 0;
    Q721_ADGain = Analog_CheckValue(Q721_ReadADGain(), Analog_Gain10(), 1, &flags);
    Q721_ADOffset = Analog_CheckValue(Q721_ReadADOffset(), -5.0f, 2, &flags);
    Q721_DAGain = Analog_CheckValue(Q721_ReadDAGain(), Analog_Gain10(), 4, &flags);
    Q721_DAOffset = Analog_CheckValue(Q721_ReadDAOffset(), -5.0f, 8, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    SetPioDir_1(0);
    SetPioHigh_9();
    SetPioHigh_1();
    Q721_WriteDA(0.0f);
    return flags;
}

uint16_t Q721_GetLibVersion() { return 0x200; }
float Q721_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q721_ReadADOffset() { return Analog_ReadOffsetField(8); }
float Q721_ReadDAGain() { return Analog_ReadGainField(16, true); }
float Q721_ReadDAOffset() { return Analog_ReadOffsetField(24); }

float Q721_ReadAD() {
    float v = Analog_Scale(Analog_Convert(true), Q721_ADGain, Q721_ADOffset);
    if (v < -5.0f) return -5.0f;
    if (v > 5.0f) return 5.0f;
    return v;
}

void Q721_WriteDA(float value) {
    // With the nominal gain and an offset of -5, a value of -5 V gives 0.5 and so code 0, while 5
    // V gives about 4095.5, limited to 4095.
    Analog_WriteSerialDa(Analog_DaCode(value, Q721_DAGain, Q721_DAOffset), select_da, deselect_da);
}
