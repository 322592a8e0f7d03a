/*
 * Reads voltages, drives one output and handles the digital lines, all built around port 0 and the
 * shadow Q242_iMem_DO. That port carries the DO lines and the multiplexer field in one byte, so a
 * channel change has to repeat the shadow. Q722_ReadAD does select, settle, convert and scale in
 * one call; Q722_SelectADChannel, Q722_ReadADRaw and Q722_RawToVolts give the same steps singly,
 * without the wait. Q722_Init must run before any of the scaled calls.
 */
#include "lib/boards/analog/Q722.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q722_ADGain = 0, Q722_ADOffset = 0, Q722_DAGain = 0, Q722_DAOffset = 0;
int16_t Q722_SettleTime = 0;
int16_t Q722_LastChannel = 0;

namespace {
constexpr int16_t kMask = 0x0F;
void select_da() { SetPioLow_10(); }
void deselect_da() { SetPioHigh_10(); }
// Channel 1 with shadow 0x05 gives 0x45. The cast drops the bits above 7, so channel 4 gives the
// same field as channel 0.
uint8_t mux(int16_t channel) { return uint8_t(uint8_t(channel << 6) | uint8_t(Q242_iMem_DO)); }
}  // namespace

uint16_t Q722_Init() {
    // The EEPROM shares PIO14 with the A/D converter's data output.
    SetPioDir_9(0);
    SetPioHigh_9();
    EE_InitForBoard(722);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    Q722_SettleTime = 0;
    uint16_t flags = 0;
    Q722_ADGain = Analog_CheckValue(Q722_ReadADGain(), Analog_Gain10(), 1, &flags);
    Q722_ADOffset = Analog_CheckValue(Q722_ReadADOffset(), -5.0f, 2, &flags);
    Q722_DAGain = Analog_CheckValue(Q722_ReadDAGain(), Analog_Gain10(), 4, &flags);
    Q722_DAOffset = Analog_CheckValue(Q722_ReadDAOffset(), -5.0f, 8, &flags);
    SetPioDir_4(0);
    SetPioDir_9(0);
    SetPioHigh_9();
    SetPioDir_4(0);
    SetPioDir_10(0);
    SetPioHigh_10();
    Q722_WriteDA(0, 0.0f);
    return flags;
}

uint16_t Q722_GetLibVersion() { return 0x203; }
float Q722_ReadADGain() { return Analog_ReadGainField(0, false); }
float Q722_ReadADOffset() { return Analog_ReadOffsetField(8); }
float Q722_ReadDAGain() { return Analog_ReadGainField(16, true); }
float Q722_ReadDAOffset() { return Analog_ReadOffsetField(24); }

void Q722_SetSettleTime(int16_t ms) {
    // A time outside 0..20 is ignored and the earlier one stays in force.
    if (ms >= 0 && ms <= 20) Q722_SettleTime = ms;
}

int16_t Q722_GetSettleTime() { return Q722_SettleTime; }

float Q722_RawToVolts(int16_t raw) {
    float v = Analog_Scale(raw, Q722_ADGain, Q722_ADOffset);
    if (v < -5.0f) return -5.0f;
    if (v > 5.0f) return 5.0f;
    return v;
}

float Q722_ReadAD(int16_t channel) {
    if (channel < 0) return 0.0f;
    hal_outb(0, mux(channel));
    // With 5 ms set after start-up, reading channels 0, 1, 1 waits only before the second reading,
    // because Q722_LastChannel starts at 0.
    Analog_Settle(channel, Q722_SettleTime, &Q722_LastChannel);
    return Q722_RawToVolts(Analog_Convert(true));
}

// Does not wait and does not touch Q722_LastChannel; a caller that goes on to Q722_ReadADRaw has
// to allow the settling time itself.
void Q722_SelectADChannel(int16_t channel) {
    if (channel >= 0) hal_outb(0, mux(channel));
}

uint16_t Q722_ReadADRaw() { return Analog_Convert(true); }

void Q722_WriteDA(int16_t, float value) {
    Analog_WriteSerialDa(Analog_DaCode(value, Q722_DAGain, Q722_DAOffset), select_da, deselect_da);
}

int16_t Q722_Read_All_DI() { return int16_t(hal_inb(0) & kMask); }

int16_t Q722_Read_One_DI(int16_t channel) { return Q242_BitOf(Q722_Read_All_DI(), channel); }

void Q722_Write_All_DO(int16_t value) {
    int16_t masked = int16_t(value & kMask);
    // The masked byte has zeros in bits 6..7, so this also puts the multiplexer field back to
    // channel 0. Select the channel after a DO write, not before it, when reading raw.
    hal_outb(0, uint8_t(masked));
    Q242_iMem_DO = masked;
}

void Q722_Write_One_DO(int16_t channel, int16_t status) {
    uint16_t bit = Q242_BitMask(channel);
    if (status)
        Q242_iMem_DO = int16_t(Q242_iMem_DO | bit);
    else
        Q242_iMem_DO = int16_t(Q242_iMem_DO & ~bit);
    Q242_iMem_DO = int16_t(Q242_iMem_DO & kMask);
    hal_outb(0, uint8_t(Q242_iMem_DO));
}
