// Blinks the LED at 500 ms per phase, timed with Delay, until 'q'.
#include "lib/core/led.h"

#include "lib/core/console.h"
#include "lib/core/system.h"

int main(int, char**) {
    Print("\n\rTest DelayMs() ...");
    Print("\n\rNow LED must flash once every second");
    Print("\n\rPress 'q' to quit\n\r");
    LedOff();
    int quit = 0;
    int lit = 0;
    for (;;) {
        if (Kbhit() && (Getch() & 0xFF) == 'q') quit = 1;
        Delay(500);
        if (lit)
            LedOff();
        else
            LedOn();
        lit = !lit;
        if (quit) break;
    }
    LedOn();
    return 0;
}
