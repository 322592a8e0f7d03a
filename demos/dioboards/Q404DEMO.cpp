// Q404 board: 13 digital outputs in one 16-bit word at I/O port 0, written and
// read back from a numbered menu.
#include <cstdint>

#include "demos/dioboards/dio_items.h"
#include "lib/boards/dio/Q404.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace {

// Writes thirteen outputs and reads them back, as a whole word or one channel at a time, from a
// menu loop. main sets up the library and the board, then passes kItems to the shared dio_demo
// items, which prompt, check the channel and call the Q404 functions held there. The top value in
// the prompt, 0x3f7f, has bits 0 to 6 and 8 to 13 set: thirteen bits for channels 0 to 12, with
// bit 7 left out.
const dio_demo::Items kItems = {
    0,
    12,
    nullptr,
    nullptr,
    "Please input Output value(0 ~ 0x3f7f): ",
    "Output value=> 0x%04x\r\n\r\n",
    "Please select outport channel(0~12) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~12): ",
    "Digital Output ReadBack=> 0x%04x\r\n\r\n",
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    nullptr,
    nullptr,
    Q404_Write_All_DO,
    Q404_Write_One_DO,
    Q404_Read_All_DO,
    Q404_Read_One_DO,
};

const char* const kMenu[] = {
    "1) Write DO (all channels)\n\r",
    "2) Write DO (one channel)\n\r",
    "3) DO Readback (all channels)\n\r",
    "4) DO Readback (one channel)\n\r",
};

}  // namespace

int main(int, char**) {
    InitLib();
    Q404_Init();
    dio_demo::framed_banner("Demo program for Kelm-R4 + Q404", "[05/July/2005]", 39, 4, 12, "");
    for (;;) {
        Puts("\n\r");
        for (const char* line : kMenu) Puts(line);
        Puts("\n\r");
        Puts("5) Quits demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        // An empty line gives 0, which no case matches, so it leads to default.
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
                return 0;
            default:
                continue;  // not on the menu: the menu again, without a pause
        }
        Puts("Press any key to continue...\n\r");
        Getch();
    }
}
