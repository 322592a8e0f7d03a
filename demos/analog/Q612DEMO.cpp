// Menu demo of the Q612 board: calibration, the 0..20 mA A/D channels 0 and 1, two DI and six DO lines.
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q612.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// One mask bit per line: 0x03 covers the two inputs, 0x3F the six outputs. The prompts and limits
// in kDio have to agree with these masks.
Q242_BOARD_STATE(0x03, 0x3F);

namespace {
// Ten text lines for nine choices, since the blank spacer counts as a line. Adding an item means a
// new text here and a matching case in main.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n",  "2) A/D (Analog input)\r\n",        "3) Read DI (all channels)\r\n",
    "4) Read DI (one channel)\r\n",      "5) Write DO (all channels)\r\n",   "6) Write DO (one channel)\r\n",
    "7) DO Readback (all channels)\r\n", "8) DO Readback (one channel)\r\n", "\r\n",
    "9) Quits demo program\r\n\r\n",
};
// Filled by position, so the order of texts, limits and functions must follow the declaration of
// AnalogDioItems. The limits 1 and 5 are the last channel numbers of two inputs and six outputs.
const AnalogDioItems kDio = {
    "Please select inport channel(0~1): ",
    1,
    "Please input Output value(0 ~ 0x3f): ",
    "Please select outport channel(0~5) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~5): ",
    5,
    Q242_Read_All_DI,
    Q242_Read_One_DI,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};
// Calls the init again rather than using a result kept from startup. Its return value is read as
// flags, 1 for the gain and 2 for the offset, and each flag travels with the value and the pair of
// texts that belong to it.
void show_settings() {
    uint16_t f = Q612_Init();
    AnalogCalLine(f, 1, Q612_ADGain, "EEPROM A/D Gain ==> [%8.6f]\r\n", "No setting in EEPROM, A/D Gain ==> %8.6f\r\n");
    AnalogCalLine(f, 2, Q612_ADOffset, "EEPROM A/D Offset ==> [%8.6f]\n\r\n\r",
                  "No setting in EEPROM, A/D Offset ==> %8.6f\r\n\r\n");
}
}  // namespace

int main(int, char**) {
    // Declared outside the loop, so the answers live as long as the program and are shared by the
    // menu items that prompt for input.
    AnalogAnswers a;
    InitLib();
    Q612_Init();
    Print("\r\nDemo program for Kelm-R4 + Q612\r\n");
    // quit is tested only at the top of the loop, so the quit item also sets no_pause to leave
    // without waiting for a key.
    for (bool quit = false; !quit;) {
        bool no_pause = false;
        Print("\r\n");
        switch (AnalogMenu(kMenu, int(sizeof kMenu / sizeof kMenu[0]))) {
            case 1:
                show_settings();
                break;
            case 2:
                // Both channels are read in one go, so there is no prompt and no range check. The
                // loop bound of 2 is what keeps ch within the board's channels.
                for (int16_t ch = 0; ch < 2; ++ch) Print("AI channel %d = %7.4f mA\n\r", ch, double(Q612_ReadAD(ch)));
                Print("\n\r");
                break;
            case 3:
                AnalogReadAllDi(kDio);
                break;
            case 4:
                AnalogReadOneDi(kDio, a);
                break;
            case 5:
                AnalogWriteAllDo(kDio, a);
                break;
            case 6:
                AnalogWriteOneDo(kDio, a);
                break;
            case 7:
                AnalogReadAllDo(kDio);
                break;
            case 8:
                AnalogReadOneDo(kDio, a);
                break;
            case 9:
                quit = true;
                no_pause = true;
                break;
            default:
                no_pause = true;
                break;
        }
        // Holds the result on the screen until a key is pressed, because the next pass prints the
        // menu again.
        if (!no_pause) {
            Print("Press any key to continue...\n\r");
            Getch();
        }
    }
    return 0;
}
