// Menu demo of the Q725 board: calibration, the two A/D channels (mA and
// V), the two D/A outputs and the board's three DI and three DO lines.
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q725.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// Three inputs and three outputs: 0x07 is bits 0 to 2 in both masks, in line with the limit of 2
// given twice in kDio.
Q242_BOARD_STATE(0x07, 0x07);

namespace {
// Ten choices in eleven lines. The array size passed in main counts the spacer too, so it must not
// be taken for the highest valid choice.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n",
    "3) D/A (Analog output)\r\n",       "4) Read DI (all channels)\r\n",
    "5) Read DI (one channel)\r\n",     "6) Write DO (all channels)\r\n",
    "7) Write DO (one channel)\r\n",    "8) DO Readback (all channels)\r\n",
    "9) DO Readback (one channel)\r\n", "\r\n",
    "10) Quits demo program\r\n\r\n",
};

// Each entry finds its field by position, so swapping two of the functions with the same signature
// would still compile but run the wrong one. Both numeric limits are the last channel, 2, not the
// count of three.
const AnalogDioItems kDio = {
    "Please select inport channel(0~2): ",
    2,
    "Please input Output value(0 ~ 0x07): ",
    "Please select outport channel(0~2) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~2): ",
    2,
    Q242_Read_All_DI,
    Q242_Read_One_DI,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};

// Eight settings, one flag bit each. Channel 0 uses 1, 2, 4 and 8 for A/D gain, A/D offset, D/A
// gain and D/A offset; channel 1 uses the same order four bits higher, so its D/A gain is 4 << 4 =
// 64. The lines are grouped by converter and not by bit, which is why the masks jump from 2 to 16
// and from 32 back to 4.
void show_settings() {
    uint16_t f = Q725_Init();
    // The plus sign in the formats prints the sign of positive values too, so the columns of gains
    // and offsets line up.
    AnalogCalLine(f, 1, Q725_ADGain[0], "EEPROM A/D Gain   (Ch0) ==> [%+8.6f]\r\n",
                  "No setting in EEPROM, A/D Gain   (Ch0) ==> %+8.6f\r\n");
    AnalogCalLine(f, 2, Q725_ADOffset[0], "EEPROM A/D Offset (Ch0) ==> [%+8.6f]\n\r",
                  "No setting in EEPROM, A/D Offset (Ch0) ==> %+8.6f\r\n");
    AnalogCalLine(f, 16, Q725_ADGain[1], "EEPROM A/D Gain   (Ch1) ==> [%+8.6f]\n\r",
                  "No setting in EEPROM, A/D Gain   (Ch1) ==> %+8.6f\r\n");
    AnalogCalLine(f, 32, Q725_ADOffset[1], "EEPROM A/D Offset (Ch1) ==> [%+8.6f]\r\n",
                  "No setting in EEPROM, A/D Offset (Ch1) ==> %+8.6f\r\n");
    Print("\r\n");
    AnalogCalLine(f, 4, Q725_DAGain[0], "EEPROM D/A Gain   (Ch0) ==> [%+8.6f]\r\n",
                  "No setting in EEPROM, D/A Gain   (Ch0) ==> %+8.6f\r\n");
    AnalogCalLine(f, 8, Q725_DAOffset[0], "EEPROM D/A Offset (Ch0) ==> [%+8.6f]\r\n",
                  "No setting in EEPROM, D/A Offset (Ch0) ==> %+8.6f\r\n");
    AnalogCalLine(f, 64, Q725_DAGain[1], "EEPROM D/A Gain   (Ch1) ==> [%+8.6f]\r\n",
                  "No setting in EEPROM, D/A Gain   (Ch1) ==> %+8.6f\r\n");
    AnalogCalLine(f, 128, Q725_DAOffset[1], "EEPROM D/A Offset (Ch1) ==> [%+8.6f]\n\r",
                  "No setting in EEPROM, D/A Offset (Ch1) ==> %+8.6f\r\n");
    Print("\r\n");
}
}  // namespace

int main(int, char**) {
    AnalogAnswers a;
    InitLib();
    // Startup needs only the side effects of this call; show_settings calls it again when the
    // flags are wanted.
    Q725_Init();
    Print("\r\nDemo program for Kelm-R4 + Q725\r\n");
    for (bool quit = false; !quit;) {
        bool no_pause = false;
        Print("\r\n");
        switch (AnalogMenu(kMenu, int(sizeof kMenu / sizeof kMenu[0]))) {
            case 1:
                show_settings();
                break;
            case 2:
                Print("Channel (0 ~ 1): ");
                AnalogScanInt(&a.channel);
                // The limit of 1 matters beyond the driver call: the format below tells only
                // channel 0 from the rest, so another number would be labelled as volts.
                if (!AnalogRefuseChannel(a.channel, 1)) {
                    float v = Q725_ReadAD(a.channel);
                    // The two inputs measure different things, so the unit follows the channel: 0
                    // is a current in mA, 1 a voltage. Both formats take the same arguments in the
                    // same order.
                    Print(a.channel == 0 ? "AI[%d]= %6.4f mA\r\n" : "AI[%d]= %6.4f V\r\n", a.channel, double(v));
                }
                break;
            case 3:
                Print("Channel (0 ~ 1): ");
                // Uses the same a.channel as the A/D item, so an answer given here replaces the
                // one given there.
                AnalogScanInt(&a.channel);
                // The driver writes nothing for another channel: no voltage to ask for, nothing to confirm.
                if (AnalogRefuseChannel(a.channel, 1)) break;
                // Reached only with channel 0 or 1. The break above leaves just the switch with
                // no_pause still false, so the operator gets the key prompt after a refusal as
                // well.
                Print("Voltage (0.0 ~ +10.0): ");
                Scanf("%f", &a.voltage);
                Q725_WriteDA(a.channel, a.voltage);
                // Shows the channel and voltage as entered. It confirms the request and does not
                // read the output back.
                Print("AO[%d]  %5.3fV OK.\r\n", a.channel, double(a.voltage));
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
                // Ends the loop through its condition, so the program leaves by the single return
                // at the bottom.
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
