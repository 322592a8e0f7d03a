// Q235 board demo: four DI and four DO lines and COM3 (5-wire RS-232). COM3
// is opened for each loopback test and closed after it.
#include "demos/dioboards/dio_items.h"
#include "demos/serialboards/serial_items.h"

using namespace serial_items;
using namespace dio_demo;

Q242_BOARD_STATE(0x0F, 0x0F);

namespace {
LoopbackBuffers<kReadLimit> Buffers;
// The two 3s are the highest channel numbers, as the prompts show, while dio_test below is given
// the number of lines, 4.
const Items kItems =
    board_items(3, 3, "Please select inport channel(0~3): ", "Please input Output value(0 ~ 0x0f): ",
                "Output value=> 0x%02x\r\n\r\n", "Please select outport channel(0~3) and status(0:OFF, 1:ON)\r\n",
                "Please select outport channel(0~3): ", "Digital Output ReadBack=> 0x%02x\r\n\r\n");
}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    Banner("Kelm-R4 + Q235", "\r\n", "\n\r");
    for (;;) {
        Puts("\r\n");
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
                InstallCom_3(kBaud, 8, 0, 1);
                Loopback(Buffers, 3, nullptr, kReadTextBlank, "\r\n");
                RestoreCom_3();
                break;
            case 9:
                return 0;
            default:
                // An empty line makes ReadChoice return 0, which lands here. The continue acts on
                // the for loop, so the menu is redrawn without the pause that follows a finished
                // item.
                continue;
        }
        Pause("Please press any key to continue...\r\n");
    }
}
