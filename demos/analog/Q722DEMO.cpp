// Menu demo of the Q722 board: calibration, three +-5 V A/D channels, the D/A output and four DI and DO lines (the
// driver's own DI/DO calls, read back through the board DIO module).
#include "demos/analog/analog_menu.h"
#include "lib/boards/analog/Q722.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

// Four inputs and four outputs, one bit each: 0x0F is bits 0 to 3, which matches the channel limit
// of 3 given twice in kDio.
Q242_BOARD_STATE(0x0F, 0x0F);

namespace {
// The table has eleven lines for ten choices because of the blank spacer. main takes the count
// from the array itself, so a new line needs no other count changed.
const char* const kMenu[] = {
    "1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n",
    "3) D/A (Analog output)\r\n",       "4) Read DI (all channels)\r\n",
    "5) Read DI (one channel)\r\n",     "6) Write DO (all channels)\r\n",
    "7) Write DO (one channel)\r\n",    "8) DO Readback (all channels)\r\n",
    "9) DO Readback (one channel)\r\n", "\r\n",
    "10) Quits demo program\r\n\r\n",
};
// The entries are matched by position alone. The read and write calls come from the Q722 driver
// but the two readback calls from Q242, so a change to how outputs are written has to keep the
// readback in step.
const AnalogDioItems kDio = {
    "Please select inport channel(0~3): ",
    3,
    "Please input Output value(0 ~ 0x0f): ",
    "Please select outport channel(0~3) and status(0:OFF, 1:ON)\n\r",
    "Please select outport channel(0~3): ",
    3,
    Q722_Read_All_DI,
    Q722_Read_One_DI,
    Q722_Write_All_DO,
    Q722_Write_One_DO,
    Q242_Read_All_DO,
    Q242_Read_One_DO,
};
// Four settings, four flag bits: 1 and 2 for the A/D gain and offset, 4 and 8 for the D/A pair. A
// result of 5, for instance, carries the bits of both gains and of neither offset. The value
// passed on each line has to belong to the same setting as its bit.
void show_settings() {
    uint16_t f = Q722_Init();
    AnalogCalLine(f, 1, Q722_ADGain, "EEPROM A/D Gain ==> [%8.6f]\n\r", "No setting in EEPROM, A/D Gain ==> %8.6f\n\r");
    AnalogCalLine(f, 2, Q722_ADOffset, "EEPROM A/D Offset ==> [%8.6f]\n\r",
                  "No setting in EEPROM, A/D Offset ==> %8.6f\n\r");
    AnalogCalLine(f, 4, Q722_DAGain, "EEPROM D/A Gain ==> [%8.6f]\n\r", "No setting in EEPROM, D/A Gain ==> %8.6f\n\r");
    AnalogCalLine(f, 8, Q722_DAOffset, "EEPROM D/A Offset ==> [%8.6f]\n\r",
                  "No setting in EEPROM, D/A Offset ==> %8.6f\n\r");
    Print("\n\r");
}
}  // namespace

int main(int, char**) {
    AnalogAnswers a;
    // The library is brought up before the board's init and before the first Print.
    InitLib();
    Q722_Init();
    Print("\r\nDemo program for Kelm-R4 + Q722\r\n");
    for (bool quit = false; !quit;) {
        bool no_pause = false;
        Print("\r\n");
        switch (AnalogMenu(kMenu, int(sizeof kMenu / sizeof kMenu[0]))) {
            case 1:
                show_settings();
                break;
            case 2:
                Print("Channel (0 ~ 2): ");
                AnalogScanInt(&a.channel);
                // Three channels, so 2 is the last one accepted. The check comes before the driver
                // call, which keeps a refused number away from Q722_ReadAD.
                if (!AnalogRefuseChannel(a.channel, 2))
                    Print("AI[%d]= %6.4fV\r\n\r\n", a.channel, double(Q722_ReadAD(a.channel)));
                break;
            case 3:
                Print("Voltage (-5.0 ~ +5.0): ");
                Scanf("%f", &a.voltage);
                // The channel is fixed at 0, the same number the confirmation prints. The voltage
                // shown there is the one typed in, not a reading taken back from the output.
                Q722_WriteDA(0, a.voltage);
                Print("AO[0]  %5.3fV OK.\r\n\r\n", double(a.voltage));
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
                quit = true;
                no_pause = true;
                break;
            default:
                // Covers each answer outside 1 to 10. Nothing was shown that needs reading, so the
                // pause is skipped.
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
