// Q241 board demo: eight DO lines and COM3 (5-wire RS-232), whose submenu
// opens the port on entry and closes it on leaving.
#include "demos/dioboards/dio_items.h"
#include "demos/serialboards/serial_items.h"

using namespace serial_items;
using namespace dio_demo;

// The board has no DI lines; the program reads none.
Q242_BOARD_STATE(0x00, 0xFF);

namespace {
// Static storage keeps these 2049 bytes, 1024 to send and 1025 to receive, off the stack. Loopback
// empties the send word and terminates the received text on each run, so an earlier test does not
// show through.
LoopbackBuffers<kReadLimit> Buffers;
// The 0 and the null prompt fill the DI places, which no item in main uses; a DI item added to the
// menu would need real values here. The 7 is the highest DO channel. Values print with four
// digits, so 0xFF appears as 0x00ff.
const Items kItems =
    board_items(0, 7, nullptr, "Please input Output value(0 ~ 0x00ff): ", "Output value=> 0x%04x\r\n\r\n",
                "Please select outport channel(0~7) and status(0:OFF, 1:ON)\r\n",
                "Please select outport channel(0~7): ", "Digital Output ReadBack=> 0x%04x\r\n\r\n");

// The choice is the first character of the line.
void Com3Menu() {
    // The port stays open across all passes of the loop, so RTS can be set with one item and CTS
    // read or a word looped back with the next.
    InstallCom_3(kBaud, 8, 0, 1);
    for (;;) {
        Puts("\r\n");
        Puts("1) Send & Receive data to/from COM3:\r\n");
        Puts("2) Set RTS status \r\n");
        Puts("3) Get CTS status (0: CTS off, 1: CTS ON)\r\n");
        Puts("4) Quit COM3 test\r\n");
        Puts("Choose an option:");
        // One character is compared with character labels, so a tenth item could not be told from
        // the first.
        char choice = ReadCharChoice();
        Puts("\r\n");
        switch (choice) {
            case '1':
                Loopback(Buffers, 3, nullptr, kReadText, "\r\n");
                break;
            case '2':
                RtsItem(3, "Input 0 or 1?\r\n", "The RTS status is %d\r\n");
                break;
            case '3':
                Print("CTS status of COM3 is:%d\r\n", GetCtsStatus_3());
                break;
            case '4':
                // The close has to come before the return, since main opens and closes nothing and
                // the next visit installs the port again.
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
    Banner("Kelm-R4 + Q241", "\r\n", "\r\n");
    for (;;) {
        Puts("\r\n");
        Puts("1) Write DO (all channels)\r\n");
        Puts("2) Write DO (one channel)\r\n");
        Puts("3) DO Readback (all channels)\r\n");
        Puts("4) DO Readback (one channel)\r\n");
        Puts("5) Test COM3 (5-wire RS-232)\r\n");
        Puts("\r\n");
        Puts("6) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        Puts("\r\n");
        switch (choice) {
            case 1:
                write_do_all(kItems);
                break;
            case 2:
                write_do_one(kItems);
                break;
            case 3:
                read_do_all(kItems);
                break;
            case 4:
                read_do_one(kItems);
                break;
            case 5:
                Com3Menu();
                // Skips the pause below, which is meant for items that leave a result on the
                // screen.
                continue;
            case 6:
                return 0;
            default:
                continue;
        }
        Pause("Please press any key to continue...\r\n");
    }
}
