// Shows block 1 of the controller's EEPROM, 25 addresses at a time.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/storage/eeprom.h"

int main(int, char**) {
    for (int16_t a = 0; a <= 255; ++a) {
        DelayMs(10);
        uint8_t b = uint8_t(EepromReadByte(1, a));  // a failed read shows as 255
        Print("\n\r The value writing to 1 block address %d of EEPROM is %d", a, b);
        if ((a + 1) % 25 == 0 && a + 1 <= 250) {
            Print("\n\rPress any key to continue...");
            Getch();
        }
    }
    return 0;
}
