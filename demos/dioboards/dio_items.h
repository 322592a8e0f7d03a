// The menu items that the digital I/O demos and the serial-board demos with
// DI and DO lines share: read the inputs, write and read back the outputs,
// one channel or all, with each program's texts and board calls; the
// DO-to-DI loopback test; the framed title banner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace dio_demo {

struct Items {
    int16_t max_di, max_do;  // highest channel numbers
    const char* di_prompt;   // "Please select inport channel(0~3): "
    const char* di_text;     // "Input value=> 0x%02x\r\n\r\n"
    const char* value_prompt;
    const char* output_text;
    const char* write_prompt;  // the one-channel write prompt with its line end
    const char* readback_prompt;
    const char* readback_text;
    const char* di_refusal;
    const char* write_refusal;
    const char* readback_refusal;
    int16_t (*read_all_di)();
    int16_t (*read_one_di)(int16_t);
    void (*write_all_do)(int16_t);
    void (*write_one_do)(int16_t, int16_t);
    int16_t (*read_all_do)();
    int16_t (*read_one_do)(int16_t);
};

constexpr const char kRefusal[] = "Unknow Channel Number!!\r\n\r\n";

// The items on the board DIO module's calls, with the usual refusal.
constexpr Items board_items(int16_t max_di, int16_t max_do, const char* di_prompt, const char* value_prompt,
                            const char* output_text, const char* write_prompt, const char* readback_prompt,
                            const char* readback_text) {
    return {max_di,           max_do,           di_prompt,         "Input value=> 0x%02x\r\n\r\n",
            value_prompt,     output_text,      write_prompt,      readback_prompt,
            readback_text,    kRefusal,         kRefusal,          kRefusal,
            Q242_Read_All_DI, Q242_Read_One_DI, Q242_Write_All_DO, Q242_Write_One_DO,
            Q242_Read_All_DO, Q242_Read_One_DO};
}

// A number typed by the operator, as the controller's 16-bit int holds it; an empty or other line is 0.
inline int16_t read_number() {
    int v = 0;
    Scanf("%d", &v);
    return int16_t(v);
}

// A channel outside 0..max gets the refusal: a negative one would reach another line.
inline bool refused(int16_t channel, int16_t max, const char* refusal) {
    if (channel >= 0 && channel <= max) return false;
    Puts(refusal);
    return true;
}

inline void read_di_all(const Items& t) { Print(t.di_text, unsigned(uint16_t(t.read_all_di()))); }

inline void read_di_one(const Items& t) {
    Puts(t.di_prompt);
    int16_t ch = read_number();
    if (refused(ch, t.max_di, t.di_refusal)) return;
    // The inputs are active low: a set bit is an input that is off.
    Print(t.read_one_di(ch) ? "Channel %d ==> OFF\r\n\r\n" : "Channel %d ==> ON\r\n\r\n", ch);
}

inline void write_do_all(const Items& t) {
    Puts(t.value_prompt);
    unsigned v = 0;
    Scanf("%x", &v);
    uint16_t value = uint16_t(v);
    t.write_all_do(int16_t(value));
    Print(t.output_text, unsigned(value));  // as entered, not as masked
}

inline void write_do_one(const Items& t) {
    Puts(t.write_prompt);
    Puts("Channel number and status:");
    int ch = 0, status = 0;
    Scanf("%d %d", &ch, &status);
    int16_t channel = int16_t(ch), st = int16_t(status);
    if (refused(channel, t.max_do, t.write_refusal)) return;
    t.write_one_do(channel, st);
    // The module switches the line on for any non-zero status (a negative one too), so say so.
    Print("Channel %d ==> %s\r\n\r\n", channel, st != 0 ? "ON" : "OFF");
}

inline void read_do_all(const Items& t) { Print(t.readback_text, unsigned(uint16_t(t.read_all_do()))); }

inline void read_do_one(const Items& t) {
    Puts(t.readback_prompt);
    int16_t ch = read_number();
    if (refused(ch, t.max_do, t.readback_refusal)) return;
    Print(t.read_one_do(ch) ? "Channel %d ==> ON\r\n\r\n" : "Channel %d ==> OFF\r\n\r\n", ch);
}

// DO line k is wired to DI line k: each output in turn must show on its input
// alone. Every line is tried; the outputs end at 0.
inline void dio_test(const Items& t, int lines, const char* ok_text) {
    int16_t mask = int16_t((1 << lines) - 1);
    bool failed = false;
    for (int k = 0; k < lines; ++k) {
        int16_t pattern = int16_t(1 << k);
        t.write_all_do(pattern);
        Delay(10);
        int16_t value = int16_t(~t.read_all_di() & mask);
        if (value != pattern) {
            if (k == 0)
                Puts("DO0 <==> DI0 error!!!\r\n");
            else
                Print("DO%d <==> DI%d error!!!\r\n", k, k);
            failed = true;
        }
    }
    if (!failed) Puts(ok_text);
    t.write_all_do(0);
}

// The framed banner of the DIO and relay board demos, every line ended by "\n\r":
// asterisks, the title, an empty frame line, the build date, asterisks.
inline void framed_banner(const char* title, const char* date, int width, int title_indent, int date_indent,
                          const char* lead) {
    char line[96];
    auto framed = [&](int indent, const char* text) {
        int n = std::snprintf(line, sizeof line, "%s|%*s%s", lead, indent, "", text);
        int fill = width - 1 - (n - int(std::strlen(lead)));  // blanks before the closing bar
        std::snprintf(line + n, sizeof line - size_t(n), "%*s|\n\r", fill, "");
        Puts(line);
    };
    auto stars = [&] {
        std::snprintf(line, sizeof line, "%s%.*s\n\r", lead, width,
                      "************************************************************");
        Puts(line);
    };
    Puts("\n\r");
    stars();
    framed(title_indent, title);
    framed(0, "");
    framed(date_indent, date);
    stars();
}

}  // namespace dio_demo
