// Menu demo of the Q723 board: calibration, seven +-5 V A/D channels, the D/A output and two DI and DO lines.
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q723.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

Q242_BOARD_STATE(0x03, 0x03);

namespace {
// Eleven lines, ten choices: the blank one has no number. The texts carry the numbers themselves,
// so renumbering an item here means moving its case label in main as well.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n",
    "3) D/A (Analog output)\r\n",       "4) Read DI (all channels)\r\n",
    "5) Read DI (one channel)\r\n",     "6) Write DO (all channels)\r\n",
    "7) Write DO (one channel)\r\n",    "8) DO Readback (all channels)\r\n",
    "9) DO Readback (one channel)\r\n", "\r\n",
    "10) Quits demo program\r\n\r\n",
};
// Positional again: prompt and last channel for the inputs, then the three output prompts and
// their last channel, then the six calls. All six come from the Q242 module, so reads, writes and
// readback go through the same one.
const AnalogDioItems kDio = {
    "Please select inport channel(0~1): ",
    1,
    "Please input Output value(0 ~ 0x03): ",
    "Please select outport channel(0~1) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~1): ",
    1,
    Q242_Read_All_DI,
    Q242_Read_One_DI,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};
// Initialises the board once more and reports on what that call returned. The bits are 1 and 2 for
// A/D gain and offset, 4 and 8 for D/A gain and offset. Because init has just run, the values
// printed are the ones the next conversions start from.
void show_settings() {
    uint16_t f = Q723_Init();
    AnalogCalLine(f, 1, Q723_ADGain, "EEPROM A/D Gain ==> [%8.6f]\r\n", "No setting in EEPROM, A/D Gain ==> %8.6f\r\n");
    AnalogCalLine(f, 2, Q723_ADOffset, "EEPROM A/D Offset ==> [%8.6f]\r\n",
                  "No setting in EEPROM, A/D Offset ==> %8.6f\r\n");
    AnalogCalLine(f, 4, Q723_DAGain, "EEPROM D/A Gain ==> [%8.6f]\r\n", "No setting in EEPROM, D/A Gain ==> %8.6f\r\n");
    AnalogCalLine(f, 8, Q723_DAOffset, "EEPROM D/A Offset ==> [%8.6f]\r\n",
                  "No setting in EEPROM, D/A Offset ==> %8.6f\r\n");
    Print("\r\n");
}
}  // namespace

int main(int, char**) {
    AnalogAnswers a;
    InitLib();
    // Done before the loop, so the analog items do not depend on the settings item having been
    // chosen.
    Q723_Init();
    Print("\r\nDemo program for Kelm-R4 + Q723\r\n");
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
                // Channels 0 to 6 are the seven inputs, so the limit is 6 and an answer of 7 is
                // refused. The refusal skips only the reading; the key prompt still comes.
                if (!AnalogRefuseChannel(a.channel, 6))
                    Print("AI[%d]= %6.4fV\n\r\n\r", a.channel, double(Q723_ReadADConvert(a.channel)));
                break;
            case 3:
                Print("Voltage (-5.0 ~ +5.0): ");
                Scanf("%f", &a.voltage);
                // This driver call takes no channel, so the 0 in the confirmation is fixed text.
                // The figure beside it repeats the request and is not measured.
                Q723_WriteDA(a.voltage);
                Print("AO[0]  %5.3fV OK.\n\r\n\r", double(a.voltage));
                break;
            case 4:
                AnalogReadAllDi(kDio);
                break;
            case 5:
                AnalogReadOneDi(kDio, a);
                break;
            case 6:
                AnalogWriteAllDo(kDio, a);
                break;
            case 7:
                AnalogWriteOneDo(kDio, a);
                break;
            case 8:
                AnalogReadAllDo(kDio);
                break;
            case 9:
                AnalogReadOneDo(kDio, a);
                break;
            case 10:
                // Both flags are needed: quit ends the loop at its next test, and no_pause gets
                // there without a key press.
                quit = true;
                no_pause = true;
                break;
            default:
                no_pause = true;
                break;
        }
        if (!no_pause) {
            Print("Press any key to continue...\n\r");
            Getch();
        }
    }
    return 0;
}
