// A line terminal between the console and COM2: a typed line goes out as a
// command line (with or without its checksum) on Enter; the lines that come
// back are shown, and a reply that does not come within 500 ticks is reported.
// Reception and the reply timer run in the tick hook.
#include <cstdlib>

#include "hal/hal.h"
#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/core/usertimer.h"
#include "lib/remote/cmdline.h"
#include "lib/serial/comport.h"

constexpr int kLineSize = 80;

char ReplyLine[kLineSize];
volatile int16_t ReplyLen = 0;
volatile int16_t bLineReady = 0;
char KeyLine[kLineSize];
int16_t KeyLen = 0;
volatile int16_t bCheckSum = 0;
uint32_t ReplyTimeout = 500;
volatile int16_t bWaitReply = 0;
volatile int16_t bTimedOut = 0;

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

long baud_argument(int argc, char** argv) {
    if (argc < 2) return 9600;
    long long b = std::strtoll(argv[1], nullptr, 10);
    return b < 1200 || b > 115200 ? 9600 : long(b);
}
}  // namespace

void SendComLine(int port, const char* text, int checksum) {
    if (!text[0]) return;
    uint8_t sum = 0;
    for (const char* p = text; *p; ++p) {
        ToCom(port, uint8_t(*p));
        sum = uint8_t(sum + uint8_t(*p));
    }
    if (checksum) {
        ToCom(port, kHexDigits[sum >> 4]);
        ToCom(port, kHexDigits[sum & 0x0F]);
    }
    ToCom(port, 13);
}

void ShowComReply(int checksum) {
    // The line is taken out of the callback's way in one step, so that bytes
    // arriving while it is printed start the next line instead of being lost.
    char line[kLineSize];
    uint16_t flags = hal_save_disable();
    int n = ReplyLen;
    for (int i = 0; i < n; ++i) line[i] = ReplyLine[i];
    ReplyLen = 0;
    bLineReady = 0;
    hal_restore(flags);

    if (!checksum) {
        for (int i = 0; i < n; ++i) Putch(uint8_t(line[i]));
    } else {
        // A line too short for its two digits is shown as a checksum error with the digits it has.
        int text = n >= 2 ? n - 2 : 0;
        uint8_t sum = 0;
        for (int i = 0; i < text; ++i) {
            Putch(uint8_t(line[i]));
            sum = uint8_t(sum + uint8_t(line[i]));
        }
        if (n < 2) {
            Print("!!! Checksum error !!! (%02X)-->", sum);
            if (n == 1) Putch(uint8_t(line[0]));
        } else if (HexDigitValue(line[n - 2]) != (sum >> 4) || HexDigitValue(line[n - 1]) != (sum & 0x0F)) {
            Print("!!! Checksum error !!! (%02X)-->%c%c", sum, line[n - 2], line[n - 1]);
        }
    }
    Putch(13);
    Putch(10);
}

void Com2TickCallback() {
    while (IsCom(2)) {
        int c = ReadCom(2);
        if (c < 0) break;
        c &= 0xFF;
        if (c == 13) {
            ReplyLine[ReplyLen] = 0;
            bLineReady = 1;
            break;
        }
        // Beyond 79 characters the bytes are dropped; the line still ends at its CR.
        if (ReplyLen < kLineSize - 1) {
            ReplyLine[ReplyLen] = char(c);
            ReplyLen = int16_t(ReplyLen + 1);
        }
    }
    if (bWaitReply && !bLineReady) {
        uint32_t t = 0;
        GetStopWatch(0, &t);
        if (t > ReplyTimeout) {
            bTimedOut = 1;
            bWaitReply = 0;
        }
    }
}

int main(int argc, char** argv) {
    long baud = baud_argument(argc, argv);
    Print("COM2,%ld,N,8,1\n\r", baud);
    InstallCom(2, uint32_t(baud), 8, 0, 1);
    InstallUserTimer();
    InstallUserTimerFunction(Com2TickCallback);

    for (;;) {
        if (Kbhit()) {
            int key = Getch() & 0xFF;
            if (key == 'q') break;
            if (key == 13) {
                KeyLine[KeyLen] = 0;
                KeyLen = 0;
                Putch(13);
                Putch(10);
                SendComLine(2, KeyLine, bCheckSum);
                // The watch restarts before the callback is told to look at it.
                StartStopWatch(0);
                bWaitReply = 1;
            } else if (key == 8) {
                if (KeyLen > 0) {
                    KeyLen = int16_t(KeyLen - 1);
                    Putch(8);
                }
            } else if (key == 's') {
                bCheckSum = int16_t(!bCheckSum);
                Print("\n\rCheckSum=%d\n\r", int(bCheckSum));
            } else if (KeyLen < kLineSize - 1) {
                KeyLine[KeyLen] = char(key);
                KeyLen = int16_t(KeyLen + 1);
                Putch(key);
            }
        }
        if (bTimedOut) {
            bTimedOut = 0;
            bWaitReply = 0;
            Print(" !!! Timeout !!! \n\r");
        }
        if (bLineReady) {
            bWaitReply = 0;
            ShowComReply(bCheckSum);
        }
    }
    RestoreUserTimer();
    RestoreCom(2);
    return 0;
}
