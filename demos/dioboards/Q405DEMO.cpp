// Q405 board: 4 digital inputs at I/O port 1, 6 relays at port 0. Reads the
// inputs, writes and reads back the relays from a numbered menu.
#include <cstdint>

#include "demos/dioboards/dio_items.h"
#include "lib/boards/dio/Q242.h"
#include "lib/boards/dio/Q405.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// Drives a board with both inputs and relays from one menu: items 1 and 2 read the four inputs,
// items 3 to 6 write and read back the six relays. The inputs go through the Q405 calls and the
// relays through the Q242 ones, gathered in kItems for the shared dio_demo items. The masks agree
// with the channel limits there: 0x0F is bits 0 to 3 and 0x3F is bits 0 to 5.
Q242_BOARD_STATE(0x0F, 0x3F);

namespace {

// The input limit comes first and the output limit second. Both are int16_t, so a swap would still
// compile and let channel 5 through to the inputs.
const dio_demo::Items kItems = {
    3,
    5,
    "Please select inport channel(0~3): ",
    "Input value=> 0x%02x\r\n\r\n",
    "Please input Output value(0 ~ 0x3f): ",
    "Output value=> 0x%02x\r\n\r\n",
    "Please select outport channel(0~5) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~5): ",
    "Digital Output ReadBack=> 0x%02x\r\n\r\n",
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    dio_demo::kRefusal,
    Q405_Read_All_DI,
    Q405_Read_One_DI,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};

const char* const kMenu[] = {
    "1) Read DI (all channels)\n\r",
    "2) Read DI (one channel)\n\r",
    "3) Write Relay output (all channels)\n\r",
    "4) Write Relay output (one channels)\n\r",
    "5) Relay output Readback (all channels)\n\r",
    "6) Relay output Readback (one channel)\n\r",
};

}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    // The leading blank is not counted in the width: the title row is a bar, 5 blanks, 31
    // characters, 2 blanks of fill and a bar, 40 in all.
    dio_demo::framed_banner("Demo program for Kelm-R4 + Q405", "[14/July/2005]", 40, 5, 12, " ");
    for (;;) {
        Puts("\n\r");
        for (const char* line : kMenu) Puts(line);
        Puts("\n\r");
        Puts("7) Quits demo program\n\r\n\r");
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
