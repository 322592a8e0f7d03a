/*
 * Drives the flash chip through its command sequences: each operation writes the two unlock bytes
 * and a command, polls the chip if it has to, and puts it back into read mode. Erase and program
 * run detection first, because the segment range they accept depends on the chip size found.
 * Detection runs once and keeps its result in the module's variables until FlashResetModuleData
 * clears them. While a command is active the chip answers reads with status or identification
 * instead of its contents, so those stretches run with interrupts off.
 */
#include "lib/storage/flash.h"

#include "lib/core/errors.h"
#include "lib/core/watchdog.h"

uint16_t FlashBaseSeg = 0xC000;
uint16_t FlashId = 0;
uint16_t FlashSizeK = 0;
uint16_t FlashProtectMask = 0;

namespace {
bool detected = false;
bool eleven_sectors = false;

constexpr uint16_t kTopSeg = 0xF000;
constexpr uint32_t kPollLimit = 1000000;
// Both command addresses lie inside the chip whether it starts at segment 0x8000 or at 0xC000, so
// they work before the size is known.
constexpr FarPtr kCmd1 = MK_FP(0xC000, 0x5555);
constexpr FarPtr kCmd2 = MK_FP(0xC000, 0x2AAA);

// Sector sizes in paragraphs from the table's base upward.
constexpr uint16_t kTable256[] = {0x1000, 0x1000, 0x1000, 0x0800, 0x0200, 0x0200, 0x0400};
// The sizes add up to 0x8000 paragraphs, 512 KB from segment 0x8000. The sectors smaller than 64
// KB all lie from 0xF000 up, where erase and program refuse to go.
constexpr uint16_t kTable512x11[] = {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000,
                                     0x1000, 0x0800, 0x0200, 0x0200, 0x0400};
constexpr uint16_t kTable512[] = {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};

void detect_if_needed() {
    if (!detected) FlashDetect();
}
}  // namespace

void FlashUnlock() {
    hal_pokeb(kCmd1, 0xAA);
    hal_pokeb(kCmd2, 0x55);
}

void FlashCommand(uint8_t command) {
    FlashUnlock();
    hal_pokeb(kCmd1, command);
}

void FlashReadMode() { hal_pokeb(kCmd1, 0xF0); }

// While the chip is busy, bit 6 flips on every read, so two equal reads in a row mean it has
// finished.
int16_t FlashWaitDone(FarPtr address) {
    uint8_t prev = hal_peekb(address);
    for (uint32_t i = 0; i < kPollLimit; ++i) {
        // Interrupts are off here, so the OS cannot refresh the watchdogs.
        RefreshWdtBoth();
        uint8_t cur = hal_peekb(address);
        if (((prev ^ cur) & 0x40) == 0) return 0;  // the toggle bit stopped
        // Bit 5 is tested in the earlier of the two reads, so the toggle has been compared once
        // more since the limit showed up. An operation that ends just then still counts as done.
        if (prev & 0x20) return 1;                 // the chip passed its time limit
        prev = cur;
    }
    return 2;
}

int16_t FlashEraseSector(uint16_t segment) {
    detect_if_needed();
    if (segment < FlashBaseSeg || segment >= kTopSeg) return kErrFlashSegment;
    hal_disable();
    FlashCommand(0x80);
    FlashUnlock();
    hal_pokeb(MK_FP(segment, 0), 0x30);
    int16_t r = FlashWaitDone(MK_FP(segment, 0));
    FlashReadMode();
    hal_enable();
    return r;
}

int16_t FlashProgramByte(uint16_t segment, uint16_t offset, uint8_t value) {
    detect_if_needed();
    // The check uses the 20-bit address, because a large offset can reach the top segment from
    // below: 0xE001:0xFFF0 is 0xF0000 and is refused.
    uint32_t linear = uint32_t(segment) * 16 + offset;
    if (linear < uint32_t(FlashBaseSeg) * 16 || linear >= uint32_t(kTopSeg) * 16) return kErrFlashSegment;
    hal_disable();
    FlashCommand(0xA0);
    hal_pokeb(MK_FP(segment, offset), value);
    int16_t r = FlashWaitDone(MK_FP(segment, offset));
    FlashReadMode();
    hal_enable();
    return r;
}

int16_t FlashProbeBoot() {
    hal_disable();
    FlashCommand(0x90);
    uint8_t b = hal_peekb(MK_FP(kTopSeg, 0));
    FlashReadMode();
    hal_enable();
    // The start-up code's first byte (a short jump) instead of the maker's
    // code: the top segment did not enter autoselect mode.
    return b == 0xEB ? 1 : 0;
}

uint16_t FlashDetect() {
    if (detected) return FlashId;
    if (FlashProbeBoot()) {
        if (hal_inw(0xFFF4) == 0x85D9) {
            eleven_sectors = true;
            FlashId = 0xB5C2;
        } else {
            FlashId = 0xA4C2;
        }
        FlashSizeK = 512;
        // A 512 KB chip is writable from segment 0x8000, where disk A lies.
        FlashBaseSeg = 0x8000;
    } else {
        hal_disable();
        hal_pokeb(kCmd1, 0xAA);
        hal_pokeb(kCmd2, 0x55);
        hal_pokeb(kCmd1, 0x90);
        FlashId = hal_peekw(MK_FP(0xC000, 0));
        switch (FlashId >> 8) {
            case 0xB5:
                // Must be set before the scan, which picks its sector table by this flag.
                eleven_sectors = true;
                FlashSizeK = 512;
                FlashScanProtect(512);
                break;
            case 0xB0:
                FlashSizeK = 256;
                FlashScanProtect(256);
                break;
            case 0xA4:
            case 0x86:
            case 0x4F:
            case 0x7F:
                FlashSizeK = 512;
                FlashScanProtect(512);
                break;
            default:
                break;  // unknown chip: the size stays 0
        }
        hal_pokeb(kCmd1, 0xF0);
        hal_enable();
    }
    detected = true;
    return FlashId;
}

// Expects the chip in autoselect mode, where offset 2 of a sector reads as its protection state;
// in read mode it would pick up plain data.
void FlashScanProtect(uint16_t size_k) {
    const uint16_t* table;
    int count;
    if (eleven_sectors && size_k == 512) {
        FlashBaseSeg = 0x8000;
        table = kTable512x11;
        count = 11;
    } else if (size_k == 256) {
        FlashBaseSeg = 0xC000;
        table = kTable256;
        count = 7;
    } else {
        FlashBaseSeg = 0x8000;
        table = kTable512;
        count = 8;
    }
    uint16_t mask = 0;
    uint16_t s = FlashBaseSeg;
    for (int i = 0; i < count; ++i) {
        if (hal_peekb(MK_FP(s, 2)) & 1) mask = uint16_t(mask | (1u << i));
        // After the last sector the sum wraps to 0, which is not used any more.
        s = uint16_t(s + table[i]);
    }
    FlashProtectMask = mask;
}

void FlashResetModuleData() {
    detected = false;
    eleven_sectors = false;
    FlashBaseSeg = 0xC000;
    FlashId = 0;
    FlashSizeK = 0;
    FlashProtectMask = 0;
}
