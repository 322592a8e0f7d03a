// Q233 board demo: COM3, COM4 and COM5 (5-wire RS-232), each in a submenu of
// loopback, RTS and CTS. The three ports are open for the whole run.
#include <cstdio>

#include "demos/serialboards/serial_items.h"

using namespace serial_items;

namespace {
LoopbackBuffers<kReadLimit> Buffers;
const char kPause[] = "\r\nPress any key to continue...\r\n";

// Left by 4; other numbers pause and show it again.
void PortMenu(int port) {
    // Two of the item lines end the other way round on COM3 and COM4.
    const char* eol = port == 5 ? "\r\n" : "\n\r";
    char header[48];
    std::snprintf(header, sizeof header, "%sSend & Receive data to/from COM%d\r\n", port == 3 ? "\n\r" : "\r\n", port);
    for (;;) {
        Puts("\r\n");
        Print("1) Send & Receive data to/from COM%d:\r\n", port);
        Print("2) Set RTS status %s", eol);
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\r\n");
        Print("4) Quit COM%d test%s", port, eol);
        Puts("Choose an option:");
        switch (ReadChoice()) {
            case 1:
                Loopback(Buffers, port, header, kReadText, "\r\n");
                break;
            case 2:
                RtsItem(port, "\r\nInput 0 or 1? ", "\r\nThe RTS status is %d\r\n");
                break;
            case 3:
                Print("\r\nCTS status of COM%d is:%d\r\n", port, CtsStatus(port));
                break;
            case 4:
                return;
            default:
                break;
        }
        Pause(kPause);
    }
}
}  // namespace

int main(int, char**) {
    InitLib();
    InstallPort(3);
    InstallPort(4);
    InstallPort(5);
    Banner("Kelm-R4 + Q233", "\r\n", "\r\n");
    for (;;) {
        Puts("\r\n");
        Puts("1) Test COM3 (5-wire RS-232)\r\n");
        Puts("2) Test COM4 (5-wire RS-232)\r\n");
        Puts("3) Test COM5 (5-wire RS-232)\r\n");
        Puts("\r\n");
        Puts("4) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        if (choice >= 1 && choice <= 3) {
            PortMenu(choice + 2);
            continue;
        }
        if (choice == 4) {
            RestoreCom(3);
            RestoreCom(4);
            RestoreCom(5);
            return 0;
        }
        Pause(kPause);
    }
}
