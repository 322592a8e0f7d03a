// The flash module against the JEDEC flash model.
#include "lib/storage/flash.h"

#include "lib/core/watchdog.h"
#include "sim/chips/external_watchdog.h"
#include "sim/processor/processor_watchdog.h"
#include "storage_fixture.h"

using FlashTest = StorageTest;

// The expected base follows from the size: 256 KB is 0x4000 paragraphs, and 0x10000 - 0x4000 =
// 0xC000; 512 KB gives 0x8000 the same way. The id word carries the device code in its high byte.
TEST_F(FlashTest, DetectionByDeviceCode) {
    struct Case {
        const char* machine;
        uint16_t id, size_k, base, mask;
    } cases[] = {
        {"flash=0xB0,flash-protect=0x7F", 0xB0C2, 256, 0xC000, 0x7F},
        {"flash=0xB0,flash-protect=0xFFFF", 0xB0C2, 256, 0xC000, 0x7F},  // seven sectors
        {"flash=0xB5,flash-protect=0x7FF", 0xB5C2, 512, 0x8000, 0x7FF},
        {"flash=0xB5,flash-protect=0x401", 0xB5C2, 512, 0x8000, 0x401},
        {"flash=0xA4,flash-protect=0xFF", 0xA4C2, 512, 0x8000, 0xFF},
        {"flash=0x86,flash-protect=0x81", 0x86C2, 512, 0x8000, 0x81},
        {"flash=0x4F", 0x4FC2, 512, 0x8000, 0},
        {"flash=0x7F,flash-protect=0x2", 0x7FC2, 512, 0x8000, 0x2},
    };
    for (const Case& k : cases) {
        make(k.machine);
        EXPECT_EQ(FlashDetect(), k.id) << k.machine;
        EXPECT_EQ(FlashSizeK, k.size_k) << k.machine;
        EXPECT_EQ(FlashBaseSeg, k.base) << k.machine;
        EXPECT_EQ(FlashProtectMask, k.mask) << k.machine;
        // A chip left in autoselect mode would answer reads with its codes instead of its
        // contents, so detection has to end in read mode.
        EXPECT_FALSE(c->flash->in_autoselect()) << k.machine;
        EXPECT_TRUE(m().iflag()) << k.machine;
        // A second call answers from memory without touching the chip.
        m().trace_mem = true;
        m().trace_io = true;
        // Emptied here so that whatever is recorded afterwards comes from the second call alone.
        m().trace.clear();
        EXPECT_EQ(FlashDetect(), k.id) << k.machine;
        EXPECT_TRUE(m().trace.empty()) << k.machine;
        m().trace_mem = m().trace_io = false;
    }
}

TEST_F(FlashTest, ChipWhoseTopSegmentKeepsItsCodeIsWritableFromItsBase) {
    // The boot probe finds the start-up code where the autoselect codes should
    // be: the chip is taken as 512 KB, and its writable flash starts at 0x8000.
    struct Case {
        const char* machine;
        // The chip option is the same in both rows; the expected id changes with the clock
        // setting.
        uint16_t id;
    } cases[] = {{"flash-top-id=off", 0xA4C2}, {"flash-top-id=off,clock=80", 0xB5C2}};
    for (const Case& k : cases) {
        make(k.machine);
        EXPECT_EQ(FlashProbeBoot(), 1) << k.machine;
        EXPECT_EQ(FlashDetect(), k.id) << k.machine;
        EXPECT_EQ(FlashSizeK, 512) << k.machine;
        EXPECT_EQ(FlashBaseSeg, 0x8000) << k.machine;
        EXPECT_EQ(FlashEraseSector(0x8000), 0) << k.machine;
        EXPECT_EQ(FlashProgramByte(0x8000, 0x10, 0x3C), 0) << k.machine;
        // 0x8000 * 16 + 0x10 = 0x80010: the byte is checked in the chip's own array, not only by
        // the return code.
        EXPECT_EQ(c->flash->array(0x80010), 0x3C) << k.machine;
    }
    // The counter-case: on the default machine the same probe answers 0.
    make();
    EXPECT_EQ(FlashProbeBoot(), 0);
}

// The limits apply to the linear address, segment * 16 + offset, not to the segment alone:
// 0xEFFF:0x10 is refused although its segment lies below 0xF000.
TEST_F(FlashTest, RefusesTheTopSegmentAndAddressesBelowTheBase) {
    EXPECT_EQ(FlashEraseSector(0xF000), -12);
    EXPECT_EQ(FlashEraseSector(0xFFFF), -12);
    EXPECT_EQ(FlashProgramByte(0xF000, 0, 0), -12);
    EXPECT_EQ(FlashProgramByte(0xEFFF, 0x10, 0), -12);  // linear 0xF0000
    // 0x7FFF0 + 0x0F = 0x7FFFF, the last byte below the base.
    EXPECT_EQ(FlashProgramByte(0x7FFF, 0x0F, 0), -12);
    // 0xFFFF0 + 0xFFFF = 0x10FFEF needs more than 20 bits; cut to 20 it would be 0x0FFEF, which is
    // below the base and refused too.
    EXPECT_EQ(FlashProgramByte(0xFFFF, 0xFFFF, 0), -12);
    EXPECT_EQ(c->flash->programs(), 0u);
    EXPECT_EQ(c->flash->erases(), 0u);

    // With the base at 0xC000, segments that a 512 KB chip accepts are refused.
    make("flash=0xB0");
    EXPECT_EQ(FlashEraseSector(0x9000), -12);
    EXPECT_EQ(FlashEraseSector(0xB000), -12);
    EXPECT_EQ(FlashProgramByte(0xBFFF, 0x0F, 0), -12);
    EXPECT_EQ(FlashEraseSector(0xC000), 0);
    EXPECT_EQ(c->flash->top_writes(), 0u);
}

TEST_F(FlashTest, EraseAndProgramResults) {
    // 0x8FFFF and 0xA0000 are the direct neighbours of the sector at 0x90000; they must survive
    // while both bytes inside it go to 0xFF.
    c->flash->set_array(0x8FFFF, 0x12);
    c->flash->set_array(0x90000, 0x00);
    c->flash->set_array(0x9ABCD, 0x00);
    c->flash->set_array(0xA0000, 0x34);
    EXPECT_EQ(FlashEraseSector(0x9000), 0);
    EXPECT_EQ(c->flash->array(0x90000), 0xFF);
    EXPECT_EQ(c->flash->array(0x9ABCD), 0xFF);
    EXPECT_EQ(c->flash->array(0x8FFFF), 0x12);
    EXPECT_EQ(c->flash->array(0xA0000), 0x34);

    EXPECT_EQ(FlashProgramByte(0x9000, 5, 0xA5), 0);
    EXPECT_EQ(PeekByte(0x9000, 5), 0xA5);
    EXPECT_EQ(FlashProgramByte(0x9000, 5, 0xA5), 0);  // the value it holds
    // 0xA5 & 0x21 = 0x21, so each changed bit goes from 1 to 0 and no erase is needed.
    EXPECT_EQ(FlashProgramByte(0x9000, 5, 0x21), 0);  // clears bits only
    EXPECT_EQ(PeekByte(0x9000, 5), 0x21);
    // A 0 bit cannot become 1: the chip runs into its time limit.
    EXPECT_EQ(FlashProgramByte(0x9000, 5, 0xFF), 1);
    EXPECT_EQ(PeekByte(0x9000, 5), 0x21);  // back in read mode
    EXPECT_TRUE(m().iflag());

    // An erase that outlasts the poll limit.
    c->flash->set_erase_time(100 * sim::kSec);
    // Result 2 is the poll giving up, distinct from the 1 above for the chip's own time limit.
    EXPECT_EQ(FlashEraseSector(0xA000), 2);
    EXPECT_TRUE(m().iflag());
    EXPECT_EQ(c->flash->top_writes(), 0u);
}

TEST_F(FlashTest, LongEraseWithInterruptsOffKeepsTheWatchdogsQuiet) {
    // Longer than both watchdog periods; the OS cannot refresh them meanwhile.
    c->flash->set_erase_time(3 * sim::kSec);
    sim::Time start = m().now();
    EXPECT_EQ(FlashEraseSector(0x9000), 0);
    // Proves that the call waited out the whole erase, so the watchdog checks below cover all
    // three seconds.
    EXPECT_GE(m().now() - start, 3 * sim::kSec);
    EXPECT_FALSE(c->wdt->expired());
    EXPECT_FALSE(c->ext_wdt->expired());
}

TEST_F(FlashTest, TopSegmentHoldsTheStartUpCodeAndTheRomBytes) {
    make("type=0x42,version=0x0608");
    EXPECT_EQ(PeekByte(0xF000, 0x0000), 0xEB);
    EXPECT_EQ(PeekByte(0xF000, 0x0015), 0x42);
    // The bytes lie as 0x06, 0x08; a little-endian word read turns them into 0x0806.
    EXPECT_EQ(PeekWord(0xF000, 0x0010), 0x0806);  // big-endian in ROM
    EXPECT_EQ(c->flash->array(0xF0015), 0x42);
    EXPECT_EQ(c->flash->top_writes(), 0u);
}
