// Q402 board: 7 relays at I/O port 0, written and read back from a numbered menu.
#include <cstdint>

#include "demos/dioboards/dio_items.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// Runs a numbered console menu over seven relays until the operator quits. main sets up the
// library and the board, draws the banner, then loops: it prints the menu, reads a number and
// hands kItems to the matching dio_demo item. kItems carries the texts, the channel limits and the
// Q242 calls those items use. 0x7F has bits 0 to 6 set, one for each relay.
Q242_BOARD_STATE(0x00, 0x7F);

namespace {

// Filled by position, so the order must match dio_demo::Items. The null input entries hold only
// while no menu item calls read_di_all or read_di_one.
const dio_demo::Items kItems = {
    0,
    6,
    nullptr,
    nullptr,
    "Please input Output value(0 ~ 0x7f): ",
    "Output value=> 0x%02x\r\n\r\n",
    "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~6): ",
    "Digital Output ReadBack=> 0x%02x\r\n\r\n",
    dio_demo::kRefusal,
    "Unknow Channel Number\r\n\r\n",
    "Unknow Channel Number\r\n\r\n",
    nullptr,
    nullptr,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};

const char* const kMenu[] = {
    "1) Write Relay output (all channels)\n\r",
    "2) Write Relay output (one channel)\n\r",
    "3) Relay output Readback (all channels)\n\r",
    "4) Relay output Readback (one channel)\n\r",
};

}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    dio_demo::framed_banner("Demo program for Kelm-R4 + Q402", "[15/July/2005]", 39, 4, 12, "");
    for (;;) {
        Puts("\n\r");
        for (const char* line : kMenu) Puts(line);
        Puts("\n\r");
        Puts("5) Quits demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = dio_demo::read_number();
        Puts("\n\r");
        switch (choice) {
            case 1:
                dio_demo::write_do_all(kItems);
                break;
            case 2:
                dio_demo::write_do_one(kItems);
                break;
            case 3:
                dio_demo::read_do_all(kItems);
                break;
            case 4:
                dio_demo::read_do_one(kItems);
                break;
            case 5:
                // main writes nothing to the relays on the way out.
                return 0;
            default:
                continue;  // not on the menu: the menu again, without a pause
        }
        Puts("Press any key to continue...\n\r");
        Getch();
    }
}
