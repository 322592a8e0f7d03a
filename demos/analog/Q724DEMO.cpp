// Menu demo of the Q724 board: calibration, four 0..10 V A/D channels and six DO lines.
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q724.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// The input mask is 0x00 because this demo has no digital inputs; 0x3F gives the six outputs bits
// 0 to 5.
Q242_BOARD_STATE(0x00, 0x3F);

namespace {
// Eight lines with the spacer, seven choices. No item here reads digital inputs, which is what
// allows the empty input entries in kDio.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n",
    "2) A/D (Analog input)\r\n",
    "3) Write DO (all channels)\r\n",
    "4) Write DO (one channel)\r\n",
    "5) DO Readback (all channels)\r\n",
    "6) DO Readback (one channel)\r\n",
    "\r\n",
    "7) Quits demo program\r\n\r\n",
};
// The null prompt and the two null functions fill the input positions, so that the output entries
// land in the right fields. main calls only the output helpers with this table. A digital input
// item in the menu would need real entries here first, along with an input mask above.
const AnalogDioItems kDio = {
    nullptr,
    0,
    "Please input Output value(0 ~ 0x3f): ",
    "Please select outport channel(0~5) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~5): ",
    5,
    nullptr,
    nullptr,
    Q242_Write_All_DO,
    Q242_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};
// Only A/D settings exist here, so just flags 1 and 2 are looked at. The init is run again to get
// them, and it is the same call main makes at startup.
void show_settings() {
    uint16_t f = Q724_Init();
    AnalogCalLine(f, 1, Q724_ADGain, "EEPROM A/D Gain ==> [%8.6f]\r\n", "No setting in EEPROM, A/D Gain ==> %8.6f\r\n");
    AnalogCalLine(f, 2, Q724_ADOffset, "EEPROM A/D Offset ==> [%8.6f]\n\r",
                  "No setting in EEPROM, A/D Offset ==> %8.6f\r\n");
    Print("\r\n");
}
}  // namespace

int main(int, char**) {
    AnalogAnswers a;
    InitLib();
    Q724_Init();
    Print("\n\rDemo program for Kelm-R4 + Q724\n\r");
    for (bool quit = false; !quit;) {
        bool no_pause = false;
        Print("\r\n");
        // Printed on every pass, so the wiring note stands above the menu each time it is shown.
        Print("Single-Ended 4-Channel\r\n");
        switch (AnalogMenu(kMenu, int(sizeof kMenu / sizeof kMenu[0]))) {
            case 1:
                show_settings();
                break;
            case 2:
                Print("Please select channel 0 ~ 3: ");
                AnalogScanInt(&a.channel);
                // Four channels, 0 to 3. The limit is inclusive: 3 is read and 4 is refused before
                // the driver is called.
                if (!AnalogRefuseChannel(a.channel, 3))
                    Print("AI[%d]= %6.4fV\r\n\r\n", a.channel, double(Q724_ReadAD(a.channel)));
                break;
            // Items 3 to 6 share one table and the one set of answers, and differ only in the
            // helper they call.
            case 3:
                AnalogWriteAllDo(kDio, a);
                break;
            case 4:
                AnalogWriteOneDo(kDio, a);
                break;
            case 5:
                AnalogReadAllDo(kDio);
                break;
            case 6:
                AnalogReadOneDo(kDio, a);
                break;
            case 7:
                quit = true;
                no_pause = true;
                break;
            default:
                no_pause = true;
                break;
        }
        // Skipped after quitting or an unknown choice, the two cases that leave nothing on the
        // screen to read.
        if (!no_pause) {
            Print("Press any key to continue...\n\r");
            Getch();
        }
    }
    return 0;
}
