// Keeps a marker and four data bytes in a block at the top of free memory,
// then lets the watchdog reset the controller; the next run finds them.
#include <cstdint>

#include "hal/hal.h"
#include "lib/core/console.h"
#include "lib/core/watchdog.h"

namespace {

// A block of (size + 15) / 16 paragraphs taken last-fit, so that it lies at
// the top of free memory and a later run gets the same one; null on failure.
FarPtr AllocHighMem(uint32_t size) {
    uint16_t saved = hal_dos_get_strategy();
    hal_dos_set_strategy(2);
    uint16_t seg = 0;
    if (hal_dos_alloc(uint16_t((size + 15) >> 4), &seg) != 0) seg = 0;
    hal_dos_set_strategy(saved);
    return MK_FP(seg, 0);
}

}  // namespace

int main(int, char**) {
    FarPtr p = AllocHighMem(100);
    if (p.is_null()) {
        Print("Allocate memory error!");
        return 0;
    }
    Print("addr=%04X:%04X\n\r", p.seg, p.off);
    if (hal_peekb(p) == 0x5E && hal_peekb(p + 1) == 0xC3) {
        Print("Find last data flag\n\r");
        Print("data:0x%02X 0x%02X 0x%02X 0x%02X\n\r", hal_peekb(p + 2), hal_peekb(p + 3), hal_peekb(p + 4),
              hal_peekb(p + 5));
        return 0;
    }
    Print("First time run the program(highstash.exe)\n\r");
    Print("set data flag and set data to \"0x12 0x34 0xAB 0xCD\"\n\r");
    static const uint8_t kept[6] = {0x5E, 0xC3, 0x12, 0x34, 0xAB, 0xCD};
    for (int i = 0; i < 6; ++i) hal_pokeb(p + i, kept[i]);
    Print("Wait WDT to reset system...");
    SysFlagOff();
    // No refresh from here on: the watchdog resets the controller.
    for (;;) (void)PeekByte(p.seg, 0);
}
