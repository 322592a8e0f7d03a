// Writes a ramp of values into block 1 of the controller's EEPROM.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/storage/eeprom.h"

int main(int, char**) {
    int in = 0;  // an empty answer leaves 0
    Print("Warning:The block of 0 address is used by system\n");
    Print("\r\nPLease insert a value writting to 1 block of EEPROM only:");
    Scanf("%d", &in);
    int16_t v = int16_t(in);  // a 16-bit int on the controller
    EepromUnprotect();
    for (int16_t a = 0; a <= 255; ++a) {
        // Each write's select waits for the previous write cycle.
        EepromWriteByte(1, a, uint8_t(v));
        Print("\rWritting the value %d to address %d of EEPROM\n", v, a);
        ++v;
    }
    EepromProtect();
    return 0;
}
