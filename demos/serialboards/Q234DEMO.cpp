// Q234 board demo: COM3 to COM8 (3-wire RS-232) by loopback of a typed word.
// The six ports are open for the whole run.
#include <cstdio>

#include "demos/serialboards/serial_items.h"

using namespace serial_items;

namespace {
LoopbackBuffers<kReadLimit> Buffers;
}

int main(int, char**) {
    InitLib();
    for (int port = 3; port <= 8; ++port) InstallPort(port);
    Banner("Kelm-R4 + Q234", "\r\n", "\n\r");
    for (;;) {
        Puts("\r\n");
        for (int port = 3; port <= 8; ++port) Print("%d) Test COM%d (3-wire RS-232)\r\n", port - 2, port);
        Puts("\r\n");
        Puts("7) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        if (choice == 7) {
            for (int port = 3; port <= 8; ++port) RestoreCom(port);
            return 0;
        }
        if (choice < 1 || choice > 6) continue;
        int port = choice + 2;
        char header[40];
        std::snprintf(header, sizeof header, "\r\nSend & Receive data to/from COM%d\r\n", port);
        Loopback(Buffers, port, header, port == 5 ? kReadText : kReadTextBlank, "\r\n");
        Pause("\r\nPress any key to continue...\r\n");
    }
}
