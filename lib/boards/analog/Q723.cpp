/*
 * Reads the multiplexed voltage inputs and drives one voltage output. Q723_ReadADRaw does the port
 * work, from channel select through settling to conversion, and the scaled reads add
 * Q723_RawToVolts on top. The output write leaves PIO14 an output, so each conversion asks for it
 * as an input again. Q723_Init fills the calibration that both directions need and ends by driving
 * the output to 0 V.
 */
#include "lib/boards/analog/Q723.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q723_ADGain = 0, Q723_ADOffset = 0, Q723_DAGain = 0, Q723_DAOffset = 0;
int16_t Q723_SettleTime = 0;
int16_t Q723_LastChannel = 0;

namespace {
void select_da() { SetPioLow_1(); }
void deselect_da() { SetPioHigh_1(); }
}  // namespace

uint16_t Q723_Init() {
    EE_InitForBoard(723);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    Q723_SettleTime = 0;
    uint16_t flags = 0;
    Q723_ADGain = Analog_CheckValue(Q723_ReadADGain(), Analog_Gain10(), 1, &flags);
    Q723_ADOffset = Analog_CheckValue(Q723_ReadADOffset(), -5.0f, 2, &flags);
    Q723_DAGain = Analog_CheckValue(Q723_ReadDAGain(), Analog_Gain10(), 4, &flags);
    Q723_DAOffset = Analog_CheckValue(Q723_ReadDAOffset(), -5.0f, 8, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    SetPioDir_1(0);
    SetPioHigh_9();
    SetPioHigh_1();
    Q723_WriteDA(0.0f);
    return flags;
}

uint16_t Q723_GetLibVersion() { return 0x203; }
float Q723_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q723_ReadADOffset() { return Analog_ReadOffsetField(8); }
float Q723_ReadDAGain() { return Analog_ReadGainField(16, true); }
float Q723_ReadDAOffset() { return Analog_ReadOffsetField(24); }

void Q723_SetSettleTime(int16_t ms) {
    // Zero turns the wait off; a value outside the range leaves the earlier setting.
    if (ms >= 0 && ms <= 20) Q723_SettleTime = ms;
}

int16_t Q723_GetSettleTime() { return Q723_SettleTime; }

uint16_t Q723_ReadADRaw(int16_t channel) {
    if (channel < 0) return 0;
    // Channel 3 with shadow 0x05 gives 0x35: the channel starts at bit 4, above the DO bits.
    hal_outb(0, uint8_t(uint8_t(channel << 4) | uint8_t(Q242_iMem_DO)));
    Analog_Settle(channel, Q723_SettleTime, &Q723_LastChannel);
    return Analog_Convert(true);
}

float Q723_RawToVolts(int16_t raw) {
    float v = Analog_Scale(raw, Q723_ADGain, Q723_ADOffset);
    if (v < -5.0f) return -5.0f;
    if (v > 5.0f) return 5.0f;
    return v;
}

// The negative channel is caught here as well, because the 0 that Q723_ReadADRaw returns for it
// would scale to about -5 V, not to 0.
float Q723_ReadADConvert(int16_t channel) { return channel < 0 ? 0.0f : Q723_RawToVolts(Q723_ReadADRaw(channel)); }
float Q723_ReadAD(int16_t channel) { return Q723_ReadADConvert(channel); }

void Q723_WriteDA(float value) {
    Analog_WriteSerialDa(Analog_DaCode(value, Q723_DAGain, Q723_DAOffset), select_da, deselect_da);
}
