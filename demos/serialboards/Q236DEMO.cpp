// Q236 board demo: four DI and four DO lines and COM3 (5-wire RS-232), whose
// submenu opens the port on entry and closes it on leaving.
#include "demos/dioboards/dio_items.h"
#include "demos/serialboards/serial_items.h"

using namespace serial_items;
using namespace dio_demo;

// Serves two nested console menus: main handles the digital lines through kItems, and Com3Menu
// handles the serial port and its RTS and CTS lines. The outer menu reads a whole number and the
// inner one a single character. Com3Menu owns the port from its first statement to its single
// return, so its items can rely on an open port and main never touches it.
Q242_BOARD_STATE(0x0F, 0x0F);

namespace {
LoopbackBuffers<kReadLimit> Buffers;
const Items kItems =
    board_items(3, 3, "Please select inport channel(0~3): ", "Please input Output value(0 ~ 0x0f): ",
                "Output value=> 0x%02x\r\n\r\n", "Please select outport channel(0~3) and status(0:OFF, 1:ON)\n\r",
                "Please select outport channel(0~3): ", "Digital Output ReadBack=> 0x%02x\r\n\r\n");

// The choice is the first character of the line.
void Com3Menu() {
    // Opened once, ahead of the loop, so that the loopback, RTS and CTS items all work on the same
    // opening of the port.
    InstallCom_3(kBaud, 8, 0, 1);
    for (;;) {
        Puts("\n\r");
        Puts("1) Send & Receive data to/from COM3:\n\r");
        Puts("2) Set RTS status \n\r");
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\n\r");
        Puts("4) Quit COM3 test\n\r");
        Puts("Choose an option:");
        // The labels below are characters, not numbers: typing 12 selects '1' here, whereas
        // ReadChoice in main would return 12 and match nothing. An empty line gives 0 and redraws
        // the submenu.
        char choice = ReadCharChoice();
        Puts("\r\n");
        switch (choice) {
            case '1':
                Loopback(Buffers, 3, nullptr, kReadText, "\n\r");
                break;
            case '2':
                // An answer without a number counts as 0 and switches RTS off. Any non-zero answer
                // switches it on, and the text shows the number typed: 5 turns RTS on and prints
                // 5.
                RtsItem(3, "Input 0 or 1?\n\r", "The RTS status is %d\n\r");
                break;
            case '3':
                Print("CTS status of COM3 is:%d\n\r", GetCtsStatus_3());
                break;
            case '4':
                // This is the one way out of the loop, so the close here pairs with the open at
                // the top; another exit would need its own close.
                RestoreCom_3();
                return;
            default:
                continue;
        }
        Pause("\r\nPlease press any key to continue...\r\n");
    }
}
}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    Banner("Kelm-R4 + Q236", "\r\n", "\r\n");
    for (;;) {
        Puts("\n\r");
        Puts("1) DI and DO test\r\n");
        Puts("2) Read DI (all channels)\r\n");
        Puts("3) Read DI (one channel)\r\n");
        Puts("4) Write DO (all channels)\r\n");
        Puts("5) Write DO (one channel)\r\n");
        Puts("6) DO Readback (all channels)\r\n");
        Puts("7) DO Readback (one channel)\r\n");
        Puts("8) Test COM3 (5-wire RS-232)\r\n");
        Puts("\r\n");
        Puts("9) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        Puts("\r\n");
        switch (choice) {
            case 1:
                dio_test(kItems, 4, "DIO testing ok.\r\n\r\n");
                break;
            case 2:
                read_di_all(kItems);
                break;
            case 3:
                read_di_one(kItems);
                break;
            case 4:
                write_do_all(kItems);
                break;
            case 5:
                write_do_one(kItems);
                break;
            case 6:
                read_do_all(kItems);
                break;
            case 7:
                read_do_one(kItems);
                break;
            case 8:
                Com3Menu();
                // Leaving the submenu was itself a key choice, so the main menu returns without a
                // pause.
                continue;
            case 9:
                return 0;
            default:
                continue;
        }
        Pause("Please press any key to continue...\r\n");
    }
}
