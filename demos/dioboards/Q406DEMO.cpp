// Q406 board: 7 digital inputs and 7 digital outputs at I/O port 0. Reads the
// inputs, writes and reads back the outputs from a numbered menu.
#include <cstdint>

#include "demos/dioboards/dio_items.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// Reads seven inputs and writes and reads back seven outputs from a menu loop, using the Q242
// calls for both directions. main initialises the library and the board, then hands kItems to the
// shared dio_demo item picked by the operator. 0x7F has bits 0 to 6 set, so both masks agree with
// the limit of 6 given twice in kItems.
Q242_BOARD_STATE(0x7F, 0x7F);

namespace {

// In the one-channel items a non-zero input reads as OFF but a non-zero output as ON, so the two
// read calls cannot stand in for each other.
const dio_demo::Items kItems = {
    6,
    6,
    "Please select inport channel(0~6): ",
    "Input value=> 0x%02x\r\n\r\n",
    "Please input Output value(0 ~ 0x7f): ",
    "Output value=> 0x%02x\r\n\r\n",
    "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~6): ",
    "Digital Output ReadBack=> 0x%02x\r\n\r\n",
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    Q242_Read_All_DI,
    Q242_Read_One_DI,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};

// Printed in array order, left to right and then down; the number in each text must match its case
// in main.
const char* const kMenu[] = {
    "1) Read DI (all channels)\n\r", "2) Read DI (one channel)\n\r",      "3) Write DO (all channels)\n\r",
    "4) Write DO (one channel)\n\r", "5) DO Readback (all channels)\n\r", "6) DO Readback (one channel)\n\r",
};

}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    dio_demo::framed_banner("Demo program for Kelm-R4 + Q406", "[05/July/2005]", 40, 5, 12, "");
    for (;;) {
        Puts("\n\r");
        for (const char* line : kMenu) Puts(line);
        Puts("\n\r");
        Puts("7) Quits demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        // The number is kept in 16 bits, so 65537 arrives as 1 and runs item 1.
        int16_t choice = dio_demo::read_number();
        Puts("\n\r");
        switch (choice) {
            case 1:
                dio_demo::read_di_all(kItems);
                break;
            case 2:
                dio_demo::read_di_one(kItems);
                break;
            case 3:
                dio_demo::write_do_all(kItems);
                break;
            case 4:
                dio_demo::write_do_one(kItems);
                break;
            case 5:
                dio_demo::read_do_all(kItems);
                break;
            case 6:
                dio_demo::read_do_one(kItems);
                break;
            case 7:
                return 0;
            default:
                continue;  // not on the menu: the menu again, without a pause
        }
        Puts("Press any key to continue...\n\r");
        Getch();
    }
}
