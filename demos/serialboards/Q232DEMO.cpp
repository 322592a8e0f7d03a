// Q232 board demo: COM3 (5-wire) and COM4 (9-wire RS-232), each in a submenu
// of loopback, RTS and CTS. Both ports are open for the whole run.
#include "demos/serialboards/serial_items.h"

using namespace serial_items;

namespace {
LoopbackBuffers<kReadLimit> Buffers;
const char kPause[] = "\r\nPress any key to continue...\r\n";

// Left by any number but 1 to 3.
void Com3Menu() {
    for (;;) {
        Puts("\r\n");
        Puts("1) Send & Receive data to/from COM3:\r\n");
        Puts("2) Set RTS status \r\n");
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\r\n");
        Puts("4) Quit COM3 test\n\r");
        Puts("Choose an option:");
        switch (ReadChoice()) {
            case 1:
                Loopback(Buffers, 3, "\r\nSend & Receive data to/from COM3\r\n", kReadText, "\r\n");
                break;
            case 2:
                RtsItem(3, "\r\nInput 0 or 1? ", "\r\nThe RTS status is %d\r\n");
                break;
            case 3:
                Print("\r\nCTS status of COM3 is:%d\r\n", GetCtsStatus(3));
                break;
            default:
                return;
        }
        Pause(kPause);
    }
}

// Left by 4 only; other numbers pause and show it again.
void Com4Menu() {
    for (;;) {
        Puts("\r\n");
        Puts("1) Send & Receive data to/from COM4:\r\n");
        Puts("2) Set RTS status \n\r");
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\r\n");
        Puts("4) Quit COM4 test\r\n");
        Puts("Choose an option:");
        switch (ReadChoice()) {
            case 1:
                Loopback(Buffers, 4, "\r\nSend & Receive data to/from COM4\r\n", kReadText, "\r\n");
                break;
            case 2:
                RtsItem(4, "\r\nInput 0 or 1? ", "\r\nThe RTS status is %d\r\n");
                break;
            case 3:
                Print("\r\nCTS status of COM4 is:%d\r\n", GetCtsStatus_4());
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
    Banner("Kelm-R4 + Q232", "\r\n", "\r\n");
    for (;;) {
        Puts("\r\n");
        Puts("1) Test COM3 (5-wire RS-232)\r\n");
        Puts("2) Test COM4 (9-wire RS-232)\r\n");
        Puts("\r\n");
        Puts("3) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        switch (ReadChoice()) {
            case 1:
                Com3Menu();
                break;
            case 2:
                Com4Menu();
                break;
            case 3:
                RestoreCom(3);
                RestoreCom(4);
                return 0;
            default:
                break;
        }
    }
}
