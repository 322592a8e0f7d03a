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

// Answers keep their values from one pass to the next, held as the controller's 16-bit ints.
struct AnalogAnswers {
    int16_t channel = 0;
    int16_t value = 0;
    int16_t status = 0;
    float voltage = 0.0f;
};

// A number typed by the operator, kept as a 16-bit int holds it; an empty or other line keeps *v.
inline void AnalogScanInt(int16_t* v) {
    int n = *v;
    Scanf("%d", &n);
    *v = int16_t(n);
}

inline void AnalogUnknownChannel() { Print("Unknow Channel Number!!\r\n\r\n"); }

// A channel outside 0..limit gets the refusal: a negative one would reach another line.
inline bool AnalogRefuseChannel(int16_t channel, int16_t limit) {
    if (channel >= 0 && channel <= limit) return false;
    AnalogUnknownChannel();
    return true;
}

inline void AnalogReadAllDi(const AnalogDioItems& d) { Print("Input value=> 0x%02x\r\n\r\n", d.read_all_di()); }

inline void AnalogReadOneDi(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.di_prompt);
    AnalogScanInt(&a.channel);
    if (AnalogRefuseChannel(a.channel, d.di_limit)) return;
    if (d.read_one_di(a.channel))
        Print("Channel %d ==> OFF\r\n\r\n", a.channel);
    else
        Print("Channel %d ==> ON\r\n\r\n", a.channel);
}

inline void AnalogWriteAllDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_value_prompt);
    unsigned v = uint16_t(a.value);
    Scanf("%x", &v);
    a.value = int16_t(v);
    d.write_all_do(a.value);
    Print("Output value=> 0x%02x\r\n\r\n", unsigned(uint16_t(a.value)));
}

inline void AnalogWriteOneDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_status_prompt);
    Print("Channel number and status:");
    int ch = a.channel, st = a.status;
    Scanf("%d %d", &ch, &st);
    a.channel = int16_t(ch);
    a.status = int16_t(st);
    if (AnalogRefuseChannel(a.channel, d.do_limit)) return;
    d.write_one_do(a.channel, a.status);
    // The driver switches the line on for any non-zero status (a negative one too), so say so.
    Print("Channel %d ==> %s\r\n\r\n", a.channel, a.status != 0 ? "ON" : "OFF");
}

inline void AnalogReadAllDo(const AnalogDioItems& d) {
    Print("Digital Output ReadBack=> 0x%02x\r\n\r\n", d.read_all_do());
}

inline void AnalogReadOneDo(const AnalogDioItems& d, AnalogAnswers& a) {
    Print("%s", d.do_channel_prompt);
    AnalogScanInt(&a.channel);
    if (AnalogRefuseChannel(a.channel, d.do_limit)) return;
    if (d.read_one_do(a.channel))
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
inline int16_t AnalogMenu(const char* const* lines, int count) {
    int16_t choice = 0;
    for (int i = 0; i < count; ++i) Print("%s", lines[i]);
    Print("Choose an option and press [Enter]:");
    AnalogScanInt(&choice);
    Print("\r\n");
    return choice;
}
