// Q403 board: 14 digital inputs in one 16-bit word at I/O port 0, read from a
// numbered menu.
#include <cstdint>

#include "demos/dioboards/dio_items.h"
#include "lib/boards/dio/Q403.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace {

// Offers two read items, all fourteen inputs as one hex word or a single input as ON or OFF, in a
// menu loop that ends on 3. main initialises the library and the board first, and the shared
// dio_demo items then do the reading through the Q403 calls in kItems.
const dio_demo::Items kItems = {
    13,
    0,
    "Please select inport channel(0~13): ",
    "Input value=> 0x%04x\r\n\r\n",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    Q403_Read_All_DI,
    Q403_Read_One_DI,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The quit line is printed apart from this table, so a new entry also means renumbering that text
// and case 3.
const char* const kMenu[] = {
    "1) Read DI (all channels)\n\r",
    "2) Read DI (one channel)\n\r",
};

}  // namespace

int main(int, char**) {
    InitLib();
    Q403_Init();
    dio_demo::framed_banner("Demo program for Kelm-R4 + Q403", "[11/July/2005]", 39, 4, 11, "");
    for (;;) {
        Puts("\n\r");
        for (const char* line : kMenu) Puts(line);
        Puts("\n\r");
        Puts("3) Quits demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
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
                return 0;
            default:
                continue;  // not on the menu: the menu again, without a pause
        }
        Puts("Press any key to continue...\n\r");
        // Holds the result on screen until a key, before the menu is printed again.
        Getch();
    }
}
