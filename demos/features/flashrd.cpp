// Shows flash segment 0x9000, read in place.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/core/watchdog.h"

int main(int, char**) {
    // A 16-bit offset cannot pass 0xFFFF, so a bound of <= would never end the loop; the last
    // offset shown is 0xFFFE.
    for (uint16_t o = 0; o < 0xFFFF; ++o) {
        Print("\r\nThe value which segment %u of Flash Member is %d", o, PeekByte(0x9000, o));
        if ((uint32_t(o) + 1) % 100 == 0) {
            Print("\r\nPress q to quit or any key to continue...");
            int k = Getch();
            if (k == 'q' || k == 'Q') break;
        }
    }
    return 0;
}
