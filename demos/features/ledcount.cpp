// Counts 000 A. E. to 999 A. E. on the display every 500 ms, the LED on for
// even digits, until q or Q. Relies on the display set-up the driver holds.
#include "lib/core/console.h"
#include "lib/core/led.h"
#include "lib/core/system.h"

int main(int, char**) {
    InitLib();
    for (int i = 0;; i = (i + 1) % 10) {
        if (i % 2 == 0)
            LedOn();
        else
            LedOff();
        SHOW5DIGITLED(1, i);
        SHOW5DIGITLED(2, i);
        SHOW5DIGITLED(3, i);
        SHOW5DIGITLEDWITHDOT(4, 10);
        SHOW5DIGITLEDWITHDOT(5, 14);
        if (Kbhit()) {
            int c = Getch() & 0xFF;
            if (c == 'q' || c == 'Q') return 0;
        }
        Delay(500);
    }
}
