// Q242 board demo: one DI and two DO lines, and COM3 to COM6 (3-wire RS-232),
// each opened for its loopback test and closed after it.
#include "demos/serialboards/dio_items.h"

using namespace serial_items;
using namespace dio_items;

Q242_BOARD_STATE(0x01, 0x03);

namespace {
LoopbackBuffers<kReadLimit> Buffers;
const DioTexts kTexts = {0,
                         1,
                         "Please select inport channel(0): ",
                         "Please input Output value(0 ~ 0x03): ",
                         "Output value=> 0x%02x\r\n\r\n",
                         "Digital Output ReadBack=> 0x%02x\r\n\r\n",
                         "\n\r"};

void PortTest(int port) {
    switch (port) {
        case 3:
            InstallCom_3(kBaud, 8, 0, 1);
            break;
        case 4:
            InstallCom_4(kBaud, 8, 0, 1);
            break;
        case 5:
            InstallCom_5(kBaud, 8, 0, 1);
            break;
        default:
            InstallCom(port, kBaud, 8, 0, 1);
            break;
    }
    Loopback(Buffers, port, nullptr, kReadText, "\n\r\n\r");
    switch (port) {
        case 3:
            RestoreCom_3();
            break;
        case 4:
            RestoreCom_4();
            break;
        case 5:
            RestoreCom_5();
            break;
        default:
            RestoreCom(port);
            break;
    }
}
}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    Banner("Kelm-T2 + Q242", "\n\r", "\n\r");
    for (;;) {
        Puts("\n\r");
        Puts("1) Read DI (all channels)\n\r");
        Puts("2) Read DI (one channel)\n\r");
        Puts("3) Write DO (all channels)\n\r");
        Puts("4) Write DO (one channel)\n\r");
        Puts("5) DO Readback (all channels)\n\r");
        Puts("6) DO Readback (one channel)\n\r");
        for (int port = 3; port <= 6; ++port) Print("%d) Test COM%d Port (3-wire RS-232)\n\r", port + 4, port);
        Puts("\n\r");
        Puts("11) Quits Demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        Puts("\n\r");
        switch (choice) {
            case 1:
                ReadAllDi();
                break;
            case 2:
                ReadOneDi(kTexts);
                break;
            case 3:
                WriteAllDo(kTexts);
                break;
            case 4:
                WriteOneDo(kTexts);
                break;
            case 5:
                ReadAllDo(kTexts);
                break;
            case 6:
                ReadOneDo(kTexts);
                break;
            case 7:
            case 8:
            case 9:
            case 10:
                PortTest(choice - 4);
                break;
            case 11:
                return 0;
            default:
                continue;
        }
        Pause("Please press any key to continue...\r\n");
    }
}
