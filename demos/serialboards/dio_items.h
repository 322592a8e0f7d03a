// The DIO items of the serial-board demos that carry DI and DO lines: the
// all- and one-channel reads and writes, DO read-back and the DI and DO test
// with DO line k wired to DI line k. A program gives its channel limits and
// texts once in a DioTexts.
#pragma once

#include <cstdint>

#include "demos/serialboards/serial_items.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace dio_items {

struct DioTexts {
    int16_t max_di;
    int16_t max_do;
    const char* di_one_prompt;  // printed with max_di
    const char* value_prompt;
    const char* output_fmt;  // the value as entered
    const char* readback_fmt;
    const char* write_one_eol;  // ends the one-channel write prompt
};

inline constexpr char kUnknownChannel[] = "Unknow Channel Number!!\r\n\r\n";

inline void ReadAllDi() { Print("Input value=> 0x%02x\r\n\r\n", Q242_Read_All_DI()); }

inline void ReadOneDi(const DioTexts& t) {
    Print(t.di_one_prompt, t.max_di);
    int16_t ch = 0;
    serial_items::ScanInt(&ch);
    if (ch > t.max_di) {
        Puts(kUnknownChannel);
        return;
    }
    // An input line is active low: a set bit is an input that is off.
    Print(Q242_Read_One_DI(ch) ? "Channel %d ==> OFF\r\n\r\n" : "Channel %d ==> ON\r\n\r\n", ch);
}

inline void WriteAllDo(const DioTexts& t) {
    Puts(t.value_prompt);
    unsigned v = 0;
    Scanf("%x", &v);
    int16_t value = int16_t(v);
    Q242_Write_All_DO(value);
    Print(t.output_fmt, unsigned(uint16_t(value)));
}

inline void WriteOneDo(const DioTexts& t) {
    Print("Please select outport channel(0~%d) and status(0:OFF, 1:ON)%s", t.max_do, t.write_one_eol);
    Puts("Channel number and status:");
    int ch = 0, status = 0;
    Scanf("%d %d", &ch, &status);
    if (int16_t(ch) > t.max_do) {
        Puts(kUnknownChannel);
        return;
    }
    Q242_Write_One_DO(int16_t(ch), int16_t(status));
    // The module switches the line on for any non-zero status, so say so.
    Print("Channel %d ==> %s\r\n\r\n", int16_t(ch), int16_t(status) != 0 ? "ON" : "OFF");
}

inline void ReadAllDo(const DioTexts& t) { Print(t.readback_fmt, unsigned(uint16_t(Q242_Read_All_DO()))); }

inline void ReadOneDo(const DioTexts& t) {
    Print("Please select outport channel(0~%d): ", t.max_do);
    int16_t ch = 0;
    serial_items::ScanInt(&ch);
    if (ch > t.max_do) {
        Puts(kUnknownChannel);
        return;
    }
    Print(Q242_Read_One_DO(ch) ? "Channel %d ==> ON\r\n\r\n" : "Channel %d ==> OFF\r\n\r\n", ch);
}

// DO line k on alone, 10 ms to settle, DI line k must read on (low); every
// line is tried, the outputs end off.
inline void DiDoTest(int lines, const char* ok_text) {
    const int16_t mask = int16_t((1 << lines) - 1);
    bool failed = false;
    for (int k = 0; k < lines; ++k) {
        int16_t pattern = int16_t(1 << k);
        Q242_Write_All_DO(pattern);
        Delay(10);
        int16_t value = int16_t(~Q242_Read_All_DI() & mask);
        if (value != pattern) {
            Print("DO%d <==> DI%d error!!!\r\n", k, k);
            failed = true;
        }
    }
    if (!failed) Puts(ok_text);
    Q242_Write_All_DO(0);
}

}  // namespace dio_items
