// The frame and serial items shared by the serial-board demos: banner, menu
// choice, pause, the loopback test of one port and the RTS item. Each program
// passes the line ends and texts it prints, which differ between programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/serial/com38.h"
#include "lib/serial/comport.h"

namespace serial_items {

constexpr uint32_t kBaud = 115200;
constexpr int kReadLimit = 1024;

// Empty line, 40 asterisks, the title between a bar and 12 blanks on each
// side, 40 asterisks; the empty line may end differently from the others.
inline void Banner(const char* title, const char* first_eol, const char* eol) {
    static const char kStars[] = "****************************************";
    Puts(first_eol);
    Print("%s%s", kStars, eol);
    Print("|            %s            |%s", title, eol);
    Print("%s%s", kStars, eol);
}

// "%d" into a 16-bit int that keeps its value when the line holds no number.
inline void ScanInt(int16_t* v) {
    int n = *v;
    if (Scanf("%d", &n) == 1) *v = int16_t(n);
}

// A menu choice: 0 (on no menu) unless the line starts with a number.
inline int16_t ReadChoice() {
    int16_t choice = 0;
    ScanInt(&choice);
    return choice;
}

// A one-character choice: 0 when the line is empty.
inline char ReadCharChoice() {
    char c = 0;
    Scanf("%c", &c);
    return c;
}

inline void Pause(const char* text) {
    Puts(text);
    Getch();
}

// Buffers of one loopback test: a word of the console line goes out, at
// most the read limit comes back, with room for its terminator.
template <int Limit>
struct LoopbackBuffers {
    static_assert(Limit >= int(sizeof ScanLineBuf), "a console word must fit the send buffer");
    char send[Limit];
    char recv[Limit + 1];
    static constexpr int limit = Limit;
};

// Sends one typed word to the port, waits 2 ms and compares what came back.
// An empty line sends nothing and gets the error verdict: nothing was tested.
// The text received goes out apart from its count, so that a long one does
// not push the count out of the formatted text's 255 characters.
template <int Limit>
void Loopback(LoopbackBuffers<Limit>& b, int port, const char* header, const char* count_fmt, const char* eol) {
    if (header) Puts(header);
    Puts("Enter a string to COM port:");
    b.send[0] = 0;
    Scanf("%s", b.send);
    ToComStr(port, b.send);
    Delay(2);
    int count = ReadComn(port, b.recv, b.limit);
    b.recv[count > 0 ? count : 0] = 0;
    Puts("Read COM port==>");
    Puts(b.recv);
    Print(count_fmt, count);
    bool same = b.send[0] != 0 && std::strcmp(b.send, b.recv) == 0;
    Print("Send COM%d <==> Receiv COM%d -->Test %s%s", port, port, same ? "OK" : "error", eol);
}

// How the read text "Read COM port==>%s,idata=%d\r\n" goes on after the text received.
inline constexpr char kReadText[] = ",idata=%d\r\n";
inline constexpr char kReadTextBlank[] = ", idata=%d\r\n";

// RTS on for a non-zero answer, off for 0, through the port's own call.
inline void SetRts(int port, bool on) {
    switch (port) {
        case 3:
            on ? SetRtsActive_3() : SetRtsInactive_3();
            break;
        case 4:
            on ? SetRtsActive_4() : SetRtsInactive_4();
            break;
        case 5:
            on ? SetRtsActive_5() : SetRtsInactive_5();
            break;
        default:
            break;
    }
}

inline int CtsStatus(int port) {
    switch (port) {
        case 3:
            return GetCtsStatus_3();
        case 4:
            return GetCtsStatus_4();
        case 5:
            return GetCtsStatus_5();
        default:
            return GetCtsStatus(port);
    }
}

inline void RtsItem(int port, const char* prompt, const char* answer_fmt) {
    Puts(prompt);
    int16_t v = 0;
    ScanInt(&v);
    SetRts(port, v != 0);
    Print(answer_fmt, v);
}

inline int InstallPort(int port) { return InstallCom(port, kBaud, 8, 0, 1); }

}  // namespace serial_items
