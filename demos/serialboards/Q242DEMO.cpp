// Q242 board demo: one DI and two DO lines, and COM3 to COM6 (3-wire RS-232),
// each opened for its loopback test and closed after it.
#include "demos/dioboards/dio_items.h"
#include "demos/serialboards/serial_items.h"

using namespace serial_items;
using namespace dio_demo;

// Offers digital input and output items and a loopback test for each of four serial ports from one
// numbered menu. The digital items use kItems, while PortTest opens the chosen port, runs the
// loopback in the shared Buffers and closes the port again. One port is open at a time, and none
// while the menu waits for a choice.
Q242_BOARD_STATE(0x01, 0x03);

namespace {
LoopbackBuffers<kReadLimit> Buffers;
// The limits are the highest channel numbers, 0 for the single input and 1 for the two outputs.
const Items kItems = board_items(
    0, 1, "Please select inport channel(0): ", "Please input Output value(0 ~ 0x03): ", "Output value=> 0x%02x\r\n\r\n",
    "Please select outport channel(0~1) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~1): ", "Digital Output ReadBack=> 0x%02x\r\n\r\n");

// Ports 3 to 5 have install and restore calls of their own, and any other number goes through the
// general calls that take the port as an argument; from this menu that is port 6. The two switches
// must stay in step, so that a port is closed by the counterpart of the call that opened it.
void PortTest(int port) {
    switch (port) {
        case 3:
            InstallCom_3(kBaud, 8, 0, 1);
            break;
        case 4:
            InstallCom_4(kBaud, 8, 0, 1);
            break;
        case 5:
            InstallCom_5(kBaud, 8, 0, 1);
            break;
        default:
            InstallCom(port, kBaud, 8, 0, 1);
            break;
    }
    Loopback(Buffers, port, nullptr, kReadText, "\n\r\n\r");
    switch (port) {
        case 3:
            RestoreCom_3();
            break;
        case 4:
            RestoreCom_4();
            break;
        case 5:
            RestoreCom_5();
            break;
        default:
            RestoreCom(port);
            break;
    }
}
}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    Banner("Kelm-T2 + Q242", "\n\r", "\n\r");
    for (;;) {
        Puts("\n\r");
        Puts("1) Read DI (all channels)\n\r");
        Puts("2) Read DI (one channel)\n\r");
        Puts("3) Write DO (all channels)\n\r");
        Puts("4) Write DO (one channel)\n\r");
        Puts("5) DO Readback (all channels)\n\r");
        Puts("6) DO Readback (one channel)\n\r");
        // Item numbers are the port number plus 4, giving 7 to 10, and the case below subtracts
        // the same 4: choice 10 tests COM6. A menu item inserted above shifts both offsets and the
        // case labels.
        for (int port = 3; port <= 6; ++port) Print("%d) Test COM%d Port (3-wire RS-232)\n\r", port + 4, port);
        Puts("\n\r");
        Puts("11) Quits Demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        Puts("\n\r");
        switch (choice) {
            case 1:
                read_di_all(kItems);
                break;
            case 2:
                read_di_one(kItems);
                break;
            case 3:
                write_do_all(kItems);
                break;
            case 4:
                write_do_one(kItems);
                break;
            case 5:
                read_do_all(kItems);
                break;
            case 6:
                read_do_one(kItems);
                break;
            case 7:
            case 8:
            case 9:
            case 10:
                PortTest(choice - 4);
                break;
            case 11:
                return 0;
            default:
                continue;
        }
        Pause("Please press any key to continue...\r\n");
    }
}
