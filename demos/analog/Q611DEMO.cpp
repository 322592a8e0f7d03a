// Menu demo of the Q611 board: calibration and the 0..20 mA A/D channels 0 to 6.
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q611.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace {
// The count given to AnalogMenu is of text lines, four with the blank one, while the choices run
// from 1 to 3. The numbers in the texts must match the case labels in main.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n",
    "2) A/D (Analog input)\n\r",
    "\r\n",
    "3) Quits demo program\r\n\r\n",
};

// Runs the board's init again for a fresh set of flags, in which bit 1 stands for the gain and bit
// 2 for the offset.
void show_settings() {
    uint16_t f = Q611_Init();
    AnalogCalLine(f, 1, Q611_ADGain, "EEPROM A/D Gain ==> [%8.6f]\r\n", "No setting in EEPROM, A/D Gain ==> %8.6f\r\n");
    AnalogCalLine(f, 2, Q611_ADOffset, "EEPROM A/D Offset ==> [%8.6f]\n\r",
                  "No setting in EEPROM, A/D Offset ==> %8.6f\r\n");
}
}  // namespace

int main(int, char**) {
    AnalogAnswers a;
    InitLib();
    // Run once before the menu, so a channel can be read without choosing the settings item first.
    Q611_Init();
    Print("\r\nDemo program for Kelm-R4 + Q611\r\n");
    for (bool quit = false; !quit;) {
        bool no_pause = false;
        Print("\r\n");
        switch (AnalogMenu(kMenu, int(sizeof kMenu / sizeof kMenu[0]))) {
            case 1:
                show_settings();
                break;
            case 2:
                Print("Please select A/D channel(0~6): ");
                AnalogScanInt(&a.channel);
                // The limit is the highest channel number, not the count: 6 admits seven channels.
                // A refused channel is never read, but the pause below still follows.
                if (!AnalogRefuseChannel(a.channel, 6))
                    Print("AI[%d]= %6.4fmA\r\n", a.channel, double(Q611_ReadAD(a.channel)));
                break;
            case 3:
                quit = true;
                no_pause = true;
                break;
            default:
                // An unknown choice has printed no result, so the menu returns at once.
                no_pause = true;
                break;
        }
        if (!no_pause) {
            Print("Press any key to continue...\r\n");
            Getch();
        }
    }
    return 0;
}
