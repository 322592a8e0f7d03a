// Q231 board demo: COM3 (5-wire RS-232) by loopback of a typed word, its RTS
// line set and its CTS line read. COM3 is open for the whole run.
#include "demos/serialboards/serial_items.h"

using namespace serial_items;

namespace {
LoopbackBuffers<kReadLimit> Buffers;
}

int main(int, char**) {
    InitLib();
    InstallPort(3);
    Banner("Kelm-R4 + Q231", "\n\r", "\n\r");
    for (;;) {
        Puts("\n\r");
        Puts("1) Send & Receive data to/from COM3:\n\r");
        Puts("2) Set RTS status \n\r");
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\n\r");
        Puts("\n\r");
        Puts("4) Quits Demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        switch (ReadChoice()) {
            case 1:
                Loopback(Buffers, 3, "\n\rSend & Receive data to/from COM3\n\r", kReadText, "\r\n");
                break;
            case 2:
                RtsItem(3, "\r\nInput 0 or 1? ", "\r\nThe RTS status is %d\r\n");
                break;
            case 3:
                Print("\n\rCTS status of COM3 is:%d\r\n", GetCtsStatus_3());
                break;
            case 4:
                RestoreCom(3);
                return 0;
            default:
                continue;
        }
        Pause("\r\nPress any key to continue...\r\n");
    }
}
