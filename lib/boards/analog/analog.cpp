#include "lib/boards/analog/analog.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/boards/analog/EE.h"
#include "lib/core/number_text.h"
#include "lib/core/pio.h"
#include "lib/core/system.h"

namespace {
constexpr int16_t kCalBlock = 7;
constexpr int16_t kFieldSize = 8;
constexpr float kInvalid = 10.0f;

float from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The number at the start of a field, ending at the first character that
// cannot continue it (see FloatTextLength); false when there is no digit.
bool field_number(const char* text, float* number) {
    char num[kFieldSize + 1];
    int n = FloatTextLength(text, kFieldSize);
    if (n == 0) return false;
    std::memcpy(num, text, size_t(n));
    num[n] = '\0';
    float f = std::strtof(num, nullptr);
    // An exponent beyond the float range gives no number either.
    if (!std::isfinite(f)) return false;
    *number = f;
    return true;
}

// Reads the field as exactly its 8 characters; false when the first
// character is not one of `first` or no number can be read from it.
bool read_field(int16_t address, const char* first, float* number) {
    char text[kFieldSize + 1];
    EE_SeqRead(kCalBlock, address, kFieldSize, reinterpret_cast<uint8_t*>(text));
    text[kFieldSize] = '\0';
    if (text[0] == '\0' || !std::strchr(first, text[0])) return false;
    return field_number(text, number);
}
}  // namespace

float Analog_ReadGainField(int16_t address, bool zero_is_invalid) {
    float n;
    if (!read_field(address, "0", &n)) return kInvalid;
    if (zero_is_invalid && n == 0.0f) return kInvalid;
    return float(n / 100.0);
}

float Analog_ReadOffsetField(int16_t address) {
    float n;
    if (!read_field(address, "+-", &n)) return kInvalid;
    return n;
}

float Analog_CheckValue(float value, float def, uint16_t bit, uint16_t* flags) {
    if (value >= kInvalid) {
        *flags = uint16_t(*flags | bit);
        return def;
    }
    return value;
}

float Analog_Gain20() { return from_bits(0x3BA00A01u); }
float Analog_Gain10() { return from_bits(0x3B200A01u); }

void Analog_Settle(int16_t channel, int16_t settle_ms, int16_t* last_channel) {
    if (settle_ms != 0 && channel != *last_channel) DelayMs(uint16_t(settle_ms));
    *last_channel = channel;
}

uint16_t Analog_Convert(bool data_input) {
    if (data_input) SetPioDir_14(1);
    SetPioLow_9();
    for (int i = 0; i < 3; ++i) {
        SetPioHigh_4();
        SetPioLow_4();
    }
    uint16_t raw = 0;
    for (int i = 0; i < 12; ++i) {
        raw = uint16_t(raw << 1 | (GetPio_14() ? 1 : 0));
        SetPioHigh_4();
        SetPioLow_4();
    }
    SetPioHigh_9();
    return raw;
}

float Analog_Scale(int16_t raw, float gain, float offset) { return float(double(raw) * gain + offset); }

uint16_t Analog_DaCode(float value, float gain, float offset) {
    double x = (double(value) - offset) / gain + 0.5;
    // A value beyond the range gives the end of the range, never a wrapped code
    // from the other end. A quotient that is not a number gives code 0.
    if (!(x >= 1.0)) return 0;
    if (x >= 4095.0) return 4095;
    return uint16_t(x);
}

void Analog_WriteSerialDa(uint16_t code, void (*select)(), void (*deselect)()) {
    SetPioDir_14(0);
    SetPioLow_4();
    select();
    for (int bit = 11; bit >= 0; --bit) {
        if ((code >> bit) & 1)
            SetPioHigh_14();
        else
            SetPioLow_14();
        SetPioHigh_4();
        SetPioLow_4();
    }
    deselect();
}
