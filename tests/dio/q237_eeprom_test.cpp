// The Q237 board EEPROM module against the two-wire EEPROM model of the
// board (four 64 KB blocks in the device byte, 256-byte pages, WP on PIO4).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "hal/hal.h"
#include "lib/boards/dio/Q237.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/processor/pio.h"
#include "tests/dio/dio_rig.h"
#include "tests/support/program_harness.h"

using dio_test::Rig;

namespace {

// Checks the board's EEPROM calls against a simulated chip, comparing both what the calls return
// and what the chip ends up holding. Data is written between a write-enable and a write-protect
// call, while reads need neither. The calls share one global flag for a missing acknowledge, so
// each rig clears it when it boots. Tests about timing, pins or bus traffic switch on tracing
// around the calls they watch, and remove their hook and empty the trace afterwards.
constexpr uint32_t kBlock = 65536;

// The flag outlives a rig, so the constructor clears it. Left set by the test without a chip, it
// would make later tests skip their acknowledge polling.
struct EepromRig : Rig {
    explicit EepromRig(const std::string& desc = "board=q237") : Rig(desc) { Q237_EE_NackFlag = 0; }
    sim::I2cEeprom& chip() { return *c->board_eeprom; }
    // The result of the page write is dropped here. The closing write-protect call waits for the
    // write cycle to end, so a caller may inspect the chip straight after.
    void write(int16_t block, int16_t addr, const std::vector<uint8_t>& data) {
        Q237_EE_WriteEnable();
        Q237_EE_PageWrite(block, addr, int16_t(data.size()), data.data());
        Q237_EE_WriteProtect();
    }
};

TEST(Q237Eeprom, PageWriteThenReadsInEveryBlock) {
    EepromRig r;
    for (int16_t block = 0; block < 4; ++block) {
        // The first byte differs per block, 0x10 to 0x13, so data landing in the wrong block shows
        // up.
        std::vector<uint8_t> data = {uint8_t(0x10 + block), 0x22, 0x33, 0x44};
        r.write(block, 0x1234, data);
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(r.chip().byte(block * kBlock + 0x1234 + i), data[i]) << "block " << block;
        uint8_t buf[4] = {};
        EXPECT_EQ(Q237_EE_SeqRead(block, 0x1234, 4, buf), 0);
        EXPECT_EQ(std::memcmp(buf, data.data(), 4), 0) << "block " << block;
        // This read must come just before the current-address read: it fetches 0x22 from 0x1235
        // and leaves the chip at 0x1236, where 0x33 is stored.
        EXPECT_EQ(Q237_EE_RandomRead(block, 0x1235), 0x22);
        EXPECT_EQ(Q237_EE_CurrentRead(block), 0x33) << "the chip's address moved on by one";
    }
    EXPECT_EQ(Q237_EE_NackFlag, 0);
}

TEST(Q237Eeprom, WriteByteAndHighAddresses) {
    EepromRig r;
    Q237_EE_WriteEnable();
    // As a signed value this address is -1. It has to act as 65535, giving 3 * 65536 + 65535 =
    // 262143, the last byte of the chip.
    EXPECT_EQ(Q237_EE_WriteByte(3, int16_t(0xFFFF), 0x5A), 0);
    // With sign extension 0x8001 would be -32767, and the byte would land in block 1 instead of
    // block 2.
    EXPECT_EQ(Q237_EE_WriteByte(2, int16_t(0x8001), 0xA5), 0);
    Q237_EE_WriteProtect();
    EXPECT_EQ(r.chip().byte(3 * kBlock + 0xFFFF), 0x5A);
    EXPECT_EQ(r.chip().byte(2 * kBlock + 0x8001), 0xA5);
    EXPECT_EQ(Q237_EE_RandomRead(3, int16_t(0xFFFF)), 0x5A);
}

TEST(Q237Eeprom, BlocksOutsideZeroToThreeAreRefusedWithoutBusActivity) {
    EepromRig r;
    uint8_t buf[4] = {1, 2, 3, 4};
    // The value 256 has a zero low byte and -1 ends in two set bits, so a check on the low bits
    // alone would take them for blocks 0 and 3.
    for (int16_t block : {4, -1, 7, 256}) {
        uint64_t starts = r.chip().starts();
        r.m().trace_io = true;
        EXPECT_EQ(Q237_EE_RandomRead(block, 0), -10);
        EXPECT_EQ(Q237_EE_CurrentRead(block), -10);
        EXPECT_EQ(Q237_EE_SeqRead(block, 0, 4, buf), -10);
        // A count of 0 gives 0 for a valid block, so -10 here shows that the block is checked
        // before the count.
        EXPECT_EQ(Q237_EE_SeqRead(block, 0, 0, buf), -10);
        EXPECT_EQ(Q237_EE_WriteByte(block, 0, 9), -10);
        EXPECT_EQ(Q237_EE_PageWrite(block, 0, 4, buf), -10);
        r.m().trace_io = false;
        EXPECT_TRUE(r.m().trace.empty()) << "block " << block;
        EXPECT_EQ(r.chip().starts(), starts);
        r.m().trace.clear();
    }
    // The refused reads must leave the caller's buffer as it was.
    EXPECT_EQ(buf[0], 1);
}

TEST(Q237Eeprom, SequentialReadCounts) {
    EepromRig r;
    r.write(1, 100, {1, 2, 3, 4, 5});
    uint64_t starts = r.chip().starts();
    // One byte longer than the longest read, so the byte after the data can be checked in every
    // case.
    uint8_t buf[6];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(Q237_EE_SeqRead(1, 100, 0, buf), 0);
    EXPECT_EQ(r.chip().starts(), starts) << "count 0 sends no start condition";
    EXPECT_EQ(buf[0], 0xEE);

    // A negative count still stores one byte, unlike a count of 0, which stores none.
    struct Case {
        int16_t count;
        int stored;
    } cases[] = {{1, 1}, {-1, 1}, {-32768, 1}, {3, 3}, {5, 5}};
    for (const Case& k : cases) {
        // Refilled for each case, so that bytes left by the previous read cannot satisfy the
        // checks.
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(Q237_EE_SeqRead(1, 100, k.count, buf), 0);
        for (int i = 0; i < k.stored; ++i) EXPECT_EQ(buf[i], i + 1) << "count " << k.count;
        EXPECT_EQ(buf[k.stored], 0xEE) << "count " << k.count << ": nothing beyond";
        // Without a master acknowledge after the last byte the chip sends no more.
        EXPECT_EQ(r.chip().address_counter(), 1 * kBlock + 100 + k.stored) << "count " << k.count;
    }
}

TEST(Q237Eeprom, PageWriteSendsAtMost256Bytes) {
    EepromRig r;
    std::vector<uint8_t> data(300);
    // The last 44 bytes are 0xEE. If they were sent, they would replace the values 0 to 43 at the
    // start of the page.
    for (size_t i = 0; i < data.size(); ++i) data[i] = i < 256 ? uint8_t(i) : 0xEE;
    r.write(0, 0x200, data);
    // Bytes past 256 would have wrapped round to the start of the page.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(r.chip().byte(0x200 + i), i) << "byte " << i;
    EXPECT_EQ(r.chip().byte(0x300), 0xFF);
    EXPECT_EQ(r.chip().write_cycles(), 1u);

    // A count of 0 or less sends only the address: the chip's address moves there, nothing is written.
    uint8_t b = 0x77;
    Q237_EE_WriteEnable();
    EXPECT_EQ(Q237_EE_PageWrite(0, 0x0042, 0, &b), 0);
    EXPECT_EQ(Q237_EE_PageWrite(0, 0x0040, -5, &b), 0);
    Q237_EE_WriteProtect();
    EXPECT_EQ(r.chip().write_cycles(), 1u);
    // The last address sent was 0x0040, which is still erased. Reading it gives 0xFF and moves the
    // chip on to 0x41.
    EXPECT_EQ(Q237_EE_CurrentRead(0), 0xFF);
    EXPECT_EQ(r.chip().address_counter(), 0x41u);
}

TEST(Q237Eeprom, EachWriteWaitsForThePreviousWriteCycle) {
    EepromRig r;
    Q237_EE_WriteEnable();
    // Taken before the first write, so the time until WP rises has to cover all four write cycles.
    sim::Time t0 = r.m().now();
    for (int16_t a = 0; a < 4; ++a) Q237_EE_WriteByte(1, a, uint8_t(0xC0 + a));
    // WP may rise only once the chip answers again, that is after the last write cycle.
    sim::Time wp_rose = 0;
    // Starts as true so that the test fails if WP is never seen to rise.
    bool busy_at_rise = true;
    r.m().on_access = [&](const sim::TraceEntry& e) {
        // Bit 4 (0x10) is PIO4, the WP pin. Only the first such write is kept, because wp_rose is
        // no longer 0 afterwards.
        if (wp_rose == 0 && e.kind == 'o' && e.addr == 0xFF74 && (e.value & 0x10)) {
            wp_rose = e.time;
            busy_at_rise = r.chip().busy();
        }
    };
    r.m().trace_io = true;
    Q237_EE_WriteProtect();
    r.m().trace_io = false;
    // The hook refers to locals that are destroyed before the rig, so it must be removed first.
    r.m().on_access = nullptr;
    r.m().trace.clear();
    for (int a = 0; a < 4; ++a) EXPECT_EQ(r.chip().byte(kBlock + a), 0xC0 + a);
    EXPECT_EQ(r.chip().write_cycles(), 4u);
    EXPECT_GT(r.chip().refused_selects(), 0u) << "the ack poll met a busy chip";
    EXPECT_FALSE(busy_at_rise) << "WP rose inside the last write cycle";
    EXPECT_GE(wp_rose - t0, 4 * r.chip().config().write_time) << "WP rose after the last cycle";
    EXPECT_FALSE(r.chip().busy());
    EXPECT_EQ(Q237_EE_NackFlag, 0);
}

TEST(Q237Eeprom, WriteProtectPinLevels) {
    EepromRig r;
    sim::Pio& pio = *r.c->pio;
    Q237_EE_WriteEnable();
    EXPECT_EQ(pio.function(4), sim::PinFunction::Output);
    EXPECT_FALSE(pio.level(4));
    Q237_EE_WriteProtect();
    EXPECT_EQ(pio.function(4), sim::PinFunction::Output);
    EXPECT_TRUE(pio.level(4));
    // With WP high the chip takes no data.
    EXPECT_EQ(Q237_EE_WriteByte(0, 5, 0x12), 0);
    Q237_EE_WriteProtect();
    EXPECT_EQ(r.chip().byte(5), 0xFF);
    EXPECT_EQ(r.chip().write_cycles(), 0u);
    EXPECT_EQ(pio.function(26), sim::PinFunction::Output) << "the clock line is left as it was set up";
}

TEST(Q237Eeprom, SdaAndWpNeverFallBackToTheirNormalFunction) {
    // Turning a pin round goes through the other PIO setting (mode and direction
    // both set); the normal-function setting between them would let the pin's
    // other role drive the line in the middle of a transfer.
    EepromRig r;
    sim::Pio& pio = *r.c->pio;
    bool sda_pio = false, wp_pio = false;
    int sda_setups = 0, sda_back = 0, wp_back = 0;
    // Starting from the present function keeps the first access from counting as a change.
    sim::PinFunction last = pio.function(14);
    r.m().on_access = [&](const sim::TraceEntry&) {
        sim::PinFunction sda = pio.function(14), wp = pio.function(4);
        if (sda != last && sda != sim::PinFunction::Peripheral) ++sda_setups;
        last = sda;
        // Tested before sda_pio is updated below. That flag stays set once the pin has been a PIO
        // pin, so the peripheral setting at boot is allowed but a later return to it is counted.
        if (sda == sim::PinFunction::Peripheral && sda_pio) ++sda_back;
        if (wp == sim::PinFunction::Peripheral && wp_pio) ++wp_back;
        sda_pio = sda_pio || sda != sim::PinFunction::Peripheral;
        wp_pio = wp_pio || wp != sim::PinFunction::Peripheral;
    };
    r.m().trace_io = true;
    r.write(2, 0x40, {1, 2, 3});
    uint8_t buf[3] = {};
    EXPECT_EQ(Q237_EE_SeqRead(2, 0x40, 3, buf), 0);
    r.m().trace_io = false;
    r.m().on_access = nullptr;
    r.m().trace.clear();
    EXPECT_EQ(buf[2], 3);
    EXPECT_GT(sda_setups, 20) << "SDA turned round for every acknowledge and read";
    EXPECT_EQ(sda_back, 0);
    EXPECT_EQ(wp_back, 0);
    EXPECT_EQ(pio.function(14), sim::PinFunction::Output);
}

TEST(Q237Eeprom, WithoutAChipTheFlagSkipsTheNextPoll) {
    EepromRig r("board=q406");  // no EEPROM on the bus
    sim::Pio& pio = *r.c->pio;
    uint64_t calls = r.m().hal_calls;
    // This result looks just like an erased byte; the flag is what tells a missing chip apart.
    EXPECT_EQ(Q237_EE_RandomRead(1, 0), 0xFF) << "the pulled-up line reads as 0xFF";
    uint64_t first = r.m().hal_calls - calls;
    EXPECT_EQ(Q237_EE_NackFlag, 0x4000);
    EXPECT_TRUE(pio.level(26)) << "SCL stays high after the missing acknowledge";
    calls = r.m().hal_calls;
    EXPECT_EQ(Q237_EE_WriteByte(1, 0, 3), 0);
    uint64_t second = r.m().hal_calls - calls;
    EXPECT_GT(first, 10000u * 8) << "ten thousand tries";
    // If the first call took 80001 HAL calls, the second would have to stay below 80.
    EXPECT_LT(second, first / 1000) << "no poll while the flag is set";
    EXPECT_EQ(Q237_EE_NackFlag, 0x4000);
    Q237_EE_WriteProtect();
    EXPECT_TRUE(pio.level(4)) << "WP rises even when nothing answers";
    EXPECT_EQ(pio.function(4), sim::PinFunction::Output);
}

TEST(Q237Eeprom, ContentsStayInTheStateFolder) {
    const std::string dir = kelm_test::make_state_dir();
    {
        // The scope ends this controller before the next one boots, so the value read later can
        // only come from the saved state.
        EepromRig r("board=q237,state=" + dir);
        r.write(1, 6, {'a', 'b', 'c'});
        r.c->save();
    }
    {
        EepromRig again("board=q237,state=" + dir);
        EXPECT_EQ(Q237_EE_RandomRead(1, 7), 'b');
    }
    {
        EepromRig other("board=q238,state=" + dir);
        EXPECT_EQ(Q237_EE_RandomRead(1, 7), 0xFF) << "the Q238 board has its own chip";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
