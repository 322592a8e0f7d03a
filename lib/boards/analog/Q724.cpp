/*
 * Reads voltages from zero upwards through a multiplexer that shares port 0 with the DO shadow.
 * Q724_ReadAD runs the whole chain, while the select, raw and scale calls let a caller split it
 * and do its own waiting. Q724_Init must run first to load the gain and offset.
 */
#include "lib/boards/analog/Q724.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q724_ADGain = 0, Q724_ADOffset = 0;
int16_t Q724_SettleTime = 0;
int16_t Q724_LastChannel = 0;

namespace {
uint8_t mux(int16_t channel) { return uint8_t(uint8_t(channel << 6) | uint8_t(Q242_iMem_DO)); }
}  // namespace

uint16_t Q724_Init() {
    EE_InitForBoard(724);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    Q724_SettleTime = 0;
    uint16_t flags = 0;
    Q724_ADGain = Analog_CheckValue(Q724_ReadADGain(), Analog_Gain10(), 1, &flags);
    Q724_ADOffset = Analog_CheckValue(Q724_ReadADOffset(), 0.0f, 2, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    SetPioHigh_9();
    return flags;
}

uint16_t Q724_GetLibVersion() { return 0x203; }
float Q724_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q724_ReadADOffset() { return Analog_ReadOffsetField(8); }

void Q724_SetSettleTime(int16_t ms) {
    if (ms >= 0 && ms <= 20) Q724_SettleTime = ms;
}

int16_t Q724_GetSettleTime() { return Q724_SettleTime; }

float Q724_RawToVolts(int16_t raw) {
    float v = Analog_Scale(raw, Q724_ADGain, Q724_ADOffset);
    // Only the top is limited: with an offset of -0.02, a raw 0 comes out as -0.02.
    return v > 10.0f ? 10.0f : v;
}

float Q724_ReadAD(int16_t channel) {
    if (channel < 0) return 0.0f;
    hal_outb(0, mux(channel));
    Analog_Settle(channel, Q724_SettleTime, &Q724_LastChannel);
    // Passing true makes PIO14 an input at each conversion; Q724_Init does not set that direction
    // itself.
    return Q724_RawToVolts(Analog_Convert(true));
}

void Q724_SelectADChannel(int16_t channel) {
    if (channel >= 0) hal_outb(0, mux(channel));
}

uint16_t Q724_ReadADRaw() { return Analog_Convert(true); }
