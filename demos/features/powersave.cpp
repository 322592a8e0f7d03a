// Lowers the processor clock while the host holds COM1's CTS off, refreshing
// the watchdogs itself for that time; echoes keys, ends on 'q'.
// Command line: /Dn (or /dn), n = 0..7, the clock divisor code; default 1.
#include "lib/core/console.h"
#include "lib/core/led.h"
#include "lib/core/system.h"
#include "lib/core/watchdog.h"
#include "lib/serial/com12.h"

namespace {

constexpr uint16_t kPowerSave = 0xFFF0;

void ShowIdle() {
    Set5DigitLedIntensity(7);
    SHOW5DIGITLED(1, 5);
    SHOW5DIGITLED(2, 14);
    SHOW5DIGITLED(3, 12);
    SHOW5DIGITLED(4, 3);
    SHOW5DIGITLED(5, 16);
}

void ShowSave() {
    Set5DigitLedIntensity(1);
    SHOW5DIGITLED(1, 5);
    SHOW5DIGITLED(2, 10);
    Show5DigitLedRaw(3, 0x3E);
    SHOW5DIGITLED(4, 14);
}

}  // namespace

void PowerSaveOn(int divisor) {
    uint16_t v = hal_inw(kPowerSave);
    v = uint16_t((v & 0x7FF8) | 0x8000 | (divisor & 7));
    hal_outw(kPowerSave, v);
    SetRtsInactive_1();
}

void PowerSaveOff() {
    hal_outw(kPowerSave, uint16_t(hal_inw(kPowerSave) & 0x7FFF));
    SetRtsActive_1();
}

int main(int argc, char** argv) {
    InitLib();
    int divisor = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '/' && (a[1] == 'D' || a[1] == 'd') && a[2] >= '0' && a[2] <= '7') divisor = a[2] - '0';
    }
    ShowIdle();
    int quit = 0;
    int saving = 0;
    while (!quit) {
        if (saving) {
            SysFlagOff();
            while (GetCtsStatus_1() == 0) {
                PowerSaveOn(divisor);
                RefreshWdtBoth();
            }
            SysFlagOn();
            saving = 0;
            PowerSaveOff();
            ShowIdle();
        }
        if (Kbhit()) {
            int c = Getch() & 0xFF;
            if (c == 'q')
                quit = 1;
            else
                Putch(c);
        }
        if (GetCtsStatus_1() == 0) {
            saving = 1;
            ShowSave();
        }
    }
    PowerSaveOff();
    return 0;
}
