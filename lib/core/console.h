// Console input and output. Keys come from the BIOS keyboard service, text
// goes out one character at a time through the fast console output service;
// the operating system carries both over COM1. On top: a line editor with
// echo and rub-out, formatted output and formatted input of one edited line.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define KELM_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#define KELM_SCANF_LIKE(f, a) __attribute__((format(scanf, f, a)))
#else
#define KELM_PRINTF_LIKE(f, a)
#define KELM_SCANF_LIKE(f, a)
#endif

extern char PrintBuf[256];    // one formatted text of at most 255 characters and its NUL
extern char ScanLineBuf[81];  // the library's own line: 80 characters and the NUL

struct ConsoleState {
    int16_t bLfMode = 0;             // nonzero: Putch sends CR before every LF
    char* ScanBufPtr = ScanLineBuf;  // the line buffer Scanf reads into
    int16_t ScanBufLimit = 80;       // most characters Scanf lets LineInput store
};
extern ConsoleState ConsoleModule;

extern int16_t& bLfMode;
extern char*& ScanBufPtr;
extern int16_t& ScanBufLimit;

// Puts the console's state back to that of a freshly loaded program.
void ConsoleResetModuleData();

int Getch();
int Kbhit();
int Putch(int c);
int Puts(const char* s);
int Print(const char* fmt, ...) KELM_PRINTF_LIKE(1, 2);
int DummyPrint(const char* fmt, ...) KELM_PRINTF_LIKE(1, 2);
int LineInput(char* buf, int maxlen);
int Scanf(const char* fmt, ...) KELM_SCANF_LIKE(1, 2);
int SetScanBuffer(char* buf, int size);
void ResetScanBuffer();
