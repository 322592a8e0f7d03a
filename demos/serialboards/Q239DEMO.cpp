// Q239 board demo: COM3, COM4 and COM5 (two-wire RS-485) by loopback of a
// typed word; each port hears what it sends on its own pair. The three ports
// are open for the whole run; a loopback read takes at most 256 bytes.
#include "demos/serialboards/serial_items.h"

using namespace serial_items;

namespace {
LoopbackBuffers<256> Buffers;
}

int main(int, char**) {
    InitLib();
    InstallPort(3);
    InstallPort(4);
    InstallPort(5);
    Banner("Kelm-R4 + Q239", "\r\n", "\r\n");
    for (;;) {
        Puts("\r\n");
        Puts("1) Test COM3 (Data+,Data- RS-485)\r\n");
        Puts("2) Test COM4 (Data+,Data- RS-485)\r\n");
        Puts("3) Test COM5 (Data+,Data- RS-485)\r\n");
        Puts("\r\n");
        Puts("4) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        switch (ReadChoice()) {
            case 1:
                Loopback(Buffers, 3, "\r\nSend & Receive data to/from COM3\r\n", kReadText, "\r\n");
                break;
            case 2:
                Loopback(Buffers, 4, "\r\nSend & Receive data to/from COM4\r\n", kReadTextBlank, "\r\n");
                break;
            case 3:
                Loopback(Buffers, 5, "\r\nSend & Receive data to/from COM5\r\n", kReadTextBlank, "\r\n");
                break;
            case 4:
                RestoreCom(3);
                RestoreCom(4);
                RestoreCom(5);
                return 0;
            default:
                continue;
        }
        Pause("\r\nPress any key to continue...\r\n");
    }
}
