// Writes a ramp of values into flash segment 0x9000.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/storage/flash.h"

int main(int, char**) {
    int in = 0;  // an empty answer leaves 0
    Print("\r\nPlease Input a value writting to segment 0x9000 of Flash Member: ");
    Scanf("%d", &in);
    int16_t v = int16_t(in);  // a 16-bit int on the controller
    FlashEraseSector(0x9000);
    for (uint16_t o = 0; o < 0xFFFF; ++o) {
        FlashProgramByte(0x9000, o, uint8_t(v));
        Print("\r\nThe value %d is writting to offset %d of Flash Memory", v, int(o));
        ++v;
        if ((uint32_t(o) + 1) % 100 == 0) {
            Print("\r\nPress q to quit or any key to continue...");
            int k = Getch();
            if (k == 'q' || k == 'Q') break;
        }
    }
    return 0;
}
