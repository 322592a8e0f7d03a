/*
 * Handles a current input, a voltage input and two voltage outputs, with calibration kept per
 * channel in two-element arrays. Port 0 is shared by the DO shadow, the multiplexer field and the
 * two output load bits, so each write to it rebuilds the whole byte. The outputs use their own
 * data pins and leave PIO14 alone, which is why conversions here need not restore its direction.
 * Q725_Init loads the calibration before its first output writes, since those divide by the gain.
 */
#include "lib/boards/analog/Q725.h"

#include "hal/hal.h"
#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/analog.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/pio.h"

float Q725_ADGain[2] = {}, Q725_ADOffset[2] = {}, Q725_DAGain[2] = {}, Q725_DAOffset[2] = {};
int16_t Q725_SettleTime = 0;
int16_t Q725_LastChannel = 0;

namespace {
// Equal to the limit in Analog_CheckValue, so a reading refused for its channel would be treated
// like a rejected EEPROM field.
constexpr float kInvalid = 10.0f;
constexpr float kUpper[2] = {20.0f, 10.0f};  // mA, V
constexpr uint8_t kLoad[2] = {0x40, 0x80};

bool valid(int16_t channel) { return channel == 0 || channel == 1; }
uint8_t shadow() { return uint8_t(Q242_iMem_DO); }
void select_channel(int16_t channel) { hal_outb(0, uint8_t(uint8_t(channel << 4) | shadow())); }
float scale(int16_t raw, int16_t channel) { return Analog_Scale(raw, Q725_ADGain[channel], Q725_ADOffset[channel]); }
}  // namespace

uint16_t Q725_Init() {
    EE_InitForBoard(725);
    Q242_iMem_DO = 0;
    hal_outb(0, 0);
    Q725_SettleTime = 0;
    uint16_t flags = 0;
    for (int16_t ch = 0; ch < 2; ++ch) {
        // Channel 0 uses flags 1, 2, 4, 8 and channel 1 uses 16, 32, 64, 128, so a bad output gain
        // on channel 1 sets 64.
        uint16_t b = uint16_t(ch ? 16 : 1);
        Q725_ADGain[ch] = Analog_CheckValue(Q725_ReadADGain(ch), ch ? Analog_Gain10() : Analog_Gain20(), b, &flags);
        Q725_ADOffset[ch] = Analog_CheckValue(Q725_ReadADOffset(ch), 0.0f, uint16_t(b << 1), &flags);
        Q725_DAGain[ch] = Analog_CheckValue(Q725_ReadDAGain(ch), Analog_Gain10(), uint16_t(b << 2), &flags);
        Q725_DAOffset[ch] = Analog_CheckValue(Q725_ReadDAOffset(ch), 0.0f, uint16_t(b << 3), &flags);
    }
    SetPioDir_4(0);
    SetPioDir_14(1);
    SetPioDir_9(0);
    SetPioHigh_9();
    SetPioDir_11(0);
    SetPioDir_1(0);
    Q725_WriteDA(0, 0.0f);
    Q725_WriteDA(1, 0.0f);
    return flags;
}

uint16_t Q725_GetLibVersion() { return 0x203; }

float Q725_ReadADGain(int16_t channel) { return valid(channel) ? Analog_ReadGainField(channel * 16, false) : kInvalid; }
float Q725_ReadADOffset(int16_t channel) {
    return valid(channel) ? Analog_ReadOffsetField(channel * 16 + 8) : kInvalid;
}
float Q725_ReadDAGain(int16_t channel) {
    // The output fields follow the input fields: gains at 32 and 48, offsets at 40 and 56.
    return valid(channel) ? Analog_ReadGainField(32 + channel * 16, true) : kInvalid;
}
float Q725_ReadDAOffset(int16_t channel) {
    return valid(channel) ? Analog_ReadOffsetField(40 + channel * 16) : kInvalid;
}

void Q725_SetSettleTime(int16_t ms) {
    if (ms >= 0 && ms <= 20) Q725_SettleTime = ms;
}

int16_t Q725_GetSettleTime() { return Q725_SettleTime; }

// A channel without a table entry is refused: no port write, result 0.0.
float Q725_ReadAD(int16_t channel) {
    if (!valid(channel)) return 0.0f;
    select_channel(channel);
    Analog_Settle(channel, Q725_SettleTime, &Q725_LastChannel);
    // A small negative result passes through here, unlike in Q725_RawToValue, which limits at zero
    // too.
    float v = scale(Analog_Convert(false), channel);
    return v > kUpper[channel] ? kUpper[channel] : v;
}

void Q725_SelectADChannel(int16_t channel) {
    if (valid(channel)) select_channel(channel);
}

uint16_t Q725_ReadADRaw() { return Analog_Convert(false); }

float Q725_RawToValue(int16_t raw, int16_t channel) {
    if (!valid(channel)) return 0.0f;
    float v = scale(raw, channel);
    if (v < 0.0f) v = 0.0f;
    return v > kUpper[channel] ? kUpper[channel] : v;
}

void Q725_WriteDA(int16_t channel, float value) {
    if (!valid(channel)) return;
    uint16_t code = Analog_DaCode(value, Q725_DAGain[channel], Q725_DAOffset[channel]);
    ClockLow();
    // Both load bits low while the bits go in.
    hal_outb(0, shadow());
    // Highest bit first, each set while the clock is low and taken in by the pulse. At the nominal
    // gain 2.5 V gives code 1024, so only the second bit sent is high.
    for (int bit = 11; bit >= 0; --bit) {
        bool high = (code >> bit) & 1;
        if (channel == 0) {
            if (high)
                SetPioHigh_11();
            else
                SetPioLow_11();
        } else {
            if (high)
                SetPioHigh_1();
            else
                SetPioLow_1();
        }
        ClockHigh();
        ClockLow();
    }
    // Raising the load bit after the last clock hands the finished code to the output. This byte
    // has no multiplexer field, so channel 0 is selected afterwards; select again before a raw
    // read of channel 1.
    hal_outb(0, uint8_t(shadow() | kLoad[channel]));
}
