// The menu frame and the digital I/O items the analog demos share: each
// program gives its own prompts, channel limits and DI/DO calls.
#pragma once

#include <cstdint>

#include "lib/core/console.h"

struct AnalogDioItems {
    const char* di_prompt;  // one-channel DI prompt, nullptr: no DI items
    int16_t di_limit;
    const char* do_value_prompt;
    const char* do_status_prompt;
    const char* do_channel_prompt;
    int16_t do_limit;
    int16_t (*read_all_di)();
    int16_t (*read_one_di)(int16_t);
    void (*write_all_do)(int16_t);
    void (*write_one_do)(int16_t, int16_t);
    int16_t (*read_all_do)();
    int16_t (*read_one_do)(int16_t);
};

// Answers keep their values from one pass to the next.
struct AnalogAnswers {
    int channel = 0;
    int value = 0;
    int status = 0;
    float voltage = 0.0f;
};

inline void AnalogUnknownChannel() { Print("Unknow Channel Number!!\r\n\r\n"); }

inline void AnalogReadAllDi(const AnalogDioItems& d) { Print("Input value=> 0x%02x\r\n\r\n", d.read_all_di()); }

inline void AnalogReadOneDi(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.di_prompt);
    Scanf("%d", &a.channel);
    if (a.channel > d.di_limit) {
        AnalogUnknownChannel();
        return;
    }
    if (d.read_one_di(int16_t(a.channel)))
        Print("Channel %d ==> OFF\r\n\r\n", a.channel);
    else
        Print("Channel %d ==> ON\r\n\r\n", a.channel);
}

inline void AnalogWriteAllDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_value_prompt);
    Scanf("%x", reinterpret_cast<unsigned*>(&a.value));
    d.write_all_do(int16_t(a.value));
    Print("Output value=> 0x%02x\r\n\r\n", a.value);
}

inline void AnalogWriteOneDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_status_prompt);
    Print("Channel number and status:");
    Scanf("%d %d", &a.channel, &a.status);
    if (a.channel > d.do_limit) {
        AnalogUnknownChannel();
        return;
    }
    int16_t status = int16_t(a.status);
    d.write_one_do(int16_t(a.channel), status);
    // The driver switches the line on for any non-zero status (a negative one too), so say so.
    Print("Channel %d ==> %s\r\n\r\n", a.channel, status != 0 ? "ON" : "OFF");
}

inline void AnalogReadAllDo(const AnalogDioItems& d) {
    Print("Digital Output ReadBack=> 0x%02x\r\n\r\n", d.read_all_do());
}

inline void AnalogReadOneDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_channel_prompt);
    Scanf("%d", &a.channel);
    if (a.channel > d.do_limit) {
        AnalogUnknownChannel();
        return;
    }
    if (d.read_one_do(int16_t(a.channel)))
        Print("Channel %d ==> ON\r\n\r\n", a.channel);
    else
        Print("Channel %d ==> OFF\r\n\r\n", a.channel);
}

// One calibration line: the EEPROM text when the value came from the
// EEPROM, the No setting text when its bit says it is the default.
inline void AnalogCalLine(uint16_t flags, uint16_t bit, float value, const char* eeprom, const char* no_setting) {
    Print((flags & bit) ? no_setting : eeprom, double(value));
}

// One pass of the menu: prints it and reads the choice (0 when none).
inline int AnalogMenu(const char* const* lines, int count) {
    int choice = 0;
    for (int i = 0; i < count; ++i) Print("%s", lines[i]);
    Print("Choose an option and press [Enter]:");
    Scanf("%d", &choice);
    Print("\r\n");
    return choice;
}
