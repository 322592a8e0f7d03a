#include "lib/core/console.h"

#include <cstdarg>
#include <cstdio>

#include "hal/hal.h"

char PrintBuf[256];
char ScanLineBuf[81];
ConsoleState ConsoleModule;
int16_t& bLfMode = ConsoleModule.bLfMode;
char*& ScanBufPtr = ConsoleModule.ScanBufPtr;
int16_t& ScanBufLimit = ConsoleModule.ScanBufLimit;

void ConsoleResetModuleData() {
    ConsoleModule = ConsoleState{};
    for (char& c : PrintBuf) c = 0;
    for (char& c : ScanLineBuf) c = 0;
}

namespace {
constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// Formats into PrintBuf; a longer text is cut at 255 characters, and the
// length returned is what the buffer holds.
int format_print(const char* fmt, va_list ap) {
    int n = std::vsnprintf(PrintBuf, sizeof PrintBuf, fmt, ap);
    if (n < 0) {
        PrintBuf[0] = 0;
        return 0;
    }
    return n < int(sizeof PrintBuf) ? n : int(sizeof PrintBuf) - 1;
}
}  // namespace

int Getch() { return int16_t(hal_key_read()); }

int Kbhit() {
    uint16_t key = 0;
    if (!hal_key_status(&key)) return 0;
    // A waiting key must never read as "no key": a low byte of 0 is reported one lower.
    if ((key & 0xFF) == 0) key = uint16_t(key - 1);
    return int16_t(key);
}

int Putch(int c) {
    if (c == 10 && bLfMode) hal_console_putc(13);
    hal_console_putc(uint8_t(c));
    return c & 0xFF;
}

int Puts(const char* s) {
    while (*s) Putch(uint8_t(*s++));
    return 0;
}

int Print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_print(fmt, ap);
    va_end(ap);
    Puts(PrintBuf);
    return n;
}

int DummyPrint(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_print(fmt, ap);
    va_end(ap);
    return n;
}

int LineInput(char* buf, int maxlen) {
    int n = 0;
    int room = maxlen;
    while (room > 0) {
        int key = Getch() & 0xFF;
        if (key == kBackspace) {
            if (n > 0) {
                Puts("\b \b");
                --n;
                ++room;
            }
        } else if (key == kEnter) {
            Puts("\r\n");
            break;
        } else {
            Putch(key);
            buf[n++] = char(key);
            --room;
        }
    }
    buf[n] = 0;
    return n;
}

int Scanf(const char* fmt, ...) {
    if (LineInput(ScanBufPtr, ScanBufLimit) == 0) return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = std::vsscanf(ScanBufPtr, fmt, ap);
    va_end(ap);
    return r;
}

int SetScanBuffer(char* buf, int size) {
    ScanBufPtr = buf;
    ScanBufLimit = int16_t(size - 1);
    return size - 1;
}

void ResetScanBuffer() {
    ScanBufPtr = ScanLineBuf;
    ScanBufLimit = 80;
}
