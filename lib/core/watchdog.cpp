#include "lib/core/watchdog.h"

#include "lib/core/pio.h"

namespace {
constexpr uint16_t kWdtControl = 0xFFE6;
}

int16_t ExtWdtPin = 25;
FarPtr SysFlagByte = MK_FP(0x0040, 0x007A);

void RefreshWdt() {
    // The two key words must reach the register back to back.
    hal_outw(kWdtControl, 0xAAAA);
    hal_outw(kWdtControl, 0x5555);
}

void RefreshExtWdt() { SetPioHighLow(ExtWdtPin); }

void RefreshWdtBoth() {
    RefreshWdt();
    RefreshExtWdt();
}

void SysFlagOn() { hal_pokeb(SysFlagByte, 1); }

void SysFlagOff() { hal_pokeb(SysFlagByte, 0); }

uint8_t PeekByte(uint16_t segment, uint16_t offset) { return hal_peekb(MK_FP(segment, offset)); }

uint16_t PeekWord(uint16_t segment, uint16_t offset) { return hal_peekw(MK_FP(segment, offset)); }

uint32_t PeekDword(uint16_t segment, uint16_t offset) {
    // Low word first, then the one two bytes higher (offset wraps in the segment).
    uint16_t lo = hal_peekw(MK_FP(segment, offset));
    uint16_t hi = hal_peekw(MK_FP(segment, uint16_t(offset + 2)));
    return lo | uint32_t(hi) << 16;
}
