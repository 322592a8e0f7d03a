// Shows the 31 NVRAM bytes of the clock chip.
#include <cstdint>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/storage/rtc.h"

int main(int, char**) {
    for (int16_t a = 0; a <= 30; ++a) {
        DelayMs(10);
        int16_t b = NvramReadByte(a);
        Print("\n\rThe valume of writing to NVRAM address %d is %d", a, b);
    }
    return 0;
}
