// Writes a ramp of values into the 31 NVRAM bytes of the clock chip.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/storage/rtc.h"

int main(int, char**) {
    int in = 0;  // an empty answer leaves 0
    Print("PLease insert a valume to write to NVRAM: ");
    Scanf("%d", &in);
    int16_t v = int16_t(in);  // a 16-bit int on the controller
    for (int16_t a = 0; a <= 30; ++a) {
        DelayMs(10);
        NvramWriteByte(a, uint8_t(v));
        Print("\n\rWrite the valume %d to RVRAM address %d", v, a);
        ++v;
    }
    return 0;
}
