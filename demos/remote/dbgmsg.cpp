// Talks to its user on COM1 through the serial driver and writes a trace of
// every event to COM2. Commands are whole lines: c1, c2, q.
#include <cstring>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "lib/core/watchdog.h"
#include "lib/serial/comport.h"

namespace {
// The counter read as one consistent 32-bit value.
uint32_t ticks_now() {
    uint16_t flags = hal_save_disable();
    uint32_t t = hal_peekd(TimeTicks);
    hal_restore(flags);
    return t;
}
}  // namespace

// The characters before the terminator; 0 when no byte waits at the call;
// -1 after a silence of timeout ticks (the partial line is dropped).
int ReadComLine(int port, char* buf, int bufsize, char terminator, unsigned long timeout) {
    // The counter is read first, so that a caller polling for lines lets time go by.
    uint32_t last = ticks_now();
    if (IsCom(port) == 0) return 0;
    int n = 0;
    int room = bufsize > 0 ? bufsize - 1 : 0;
    for (;;) {
        while (IsCom(port) != 0) {
            int c = ReadCom(port);
            if (c < 0) break;  // the error flag stood on an empty ring
            c &= 0xFF;
            if (c == uint8_t(terminator)) {
                if (bufsize > 0) buf[n] = 0;
                return n;
            }
            // Bytes beyond the buffer are dropped; they still count as activity.
            if (n < room) buf[n++] = char(c);
            last = ticks_now();
        }
        if (ticks_now() - last >= uint32_t(timeout)) {
            if (bufsize > 0) buf[n] = 0;
            return -1;
        }
        RefreshWdtBoth();
    }
}

// count bytes into buf (count + 1 bytes: a NUL follows them); 0 when no byte
// waits at the call; -1 after a silence of timeout ticks.
int ReadComBytes(int port, char* buf, int count, unsigned long timeout) {
    uint32_t last = ticks_now();
    if (IsCom(port) == 0) return 0;
    int n = 0;
    for (;;) {
        while (n < count && IsCom(port) != 0) {
            int c = ReadCom(port);
            if (c < 0) break;
            buf[n++] = char(c & 0xFF);
            last = ticks_now();
        }
        if (n >= count) {
            buf[n] = 0;
            return count;
        }
        if (ticks_now() - last >= uint32_t(timeout)) return -1;
        RefreshWdtBoth();
    }
}

int main(int, char**) {
    char line[100];
    bool quit = false;
    InitLib();
    InstallCom(1, 115200, 8, 0, 1);
    InstallCom(2, 115200, 8, 0, 1);
    ToComStr(2, "Debug information: Start program\n\r");
    while (!quit) {
        int r = ReadComLine(1, line, 100, 13, 3000);
        if (r > 0) {
            if (std::strcmp(line, "c1") == 0) {
                ToComStr(2, "Debug information: Command 1\n\r");
                ToComStr(1, "Command 1\n\r");
            } else if (std::strcmp(line, "c2") == 0) {
                ToComStr(2, "Debug information: Command 2\n\r");
                ToComStr(1, "Command 2\n\r");
            } else if (std::strcmp(line, "q") == 0) {
                ToComStr(2, "Debug information: Quit program\n\r");
                Delay(100);
                quit = true;
            } else {
                PrintCom(2, "Debug information: Unknown command : %s\n\r", line);
                PrintCom(1, "Unknown command : %s\n\r", line);
            }
        } else if (r == -1) {
            ToComStr(2, "Debug information: Keyin timeout!!!\n\r");
            ToComStr(1, "Keyin timeout!!!\n\r");
        }
    }
    RestoreCom(1);
    RestoreCom(2);
    return 0;
}
