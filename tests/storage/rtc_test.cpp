// The clock-chip module against the chip model: framing, burst access, the
// calendar decoding and the NVRAM bytes.
#include "lib/storage/rtc.h"

#include "lib/core/system.h"
#include "sim/host/console.h"
#include "storage_fixture.h"

using RtcTest = StorageTest;

// The registers hold packed BCD, so each hex digit is a decimal digit: 0x45 is 45 s and 0x14 is
// 2014. The weekday register holds 3 and decodes to 2, one less than the chip's count from 1.
TEST_F(RtcTest, BurstReadGivesTheClockRegistersAndTheDateDecodes) {
    const uint8_t regs[8] = {0x45, 0x30, 0x13, 0x24, 0x12, 0x03, 0x14, 0x00};
    for (int i = 0; i < 8; ++i) c->rtc->set_reg(i, regs[i]);
    uint8_t b[8] = {};
    RtcBurstRead(b);
    EXPECT_EQ(c->rtc->last_command(), 0xBF);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], regs[i]) << "register " << i;

    RtcDateTime dt{};
    RtcGetDateTime(&dt);
    EXPECT_EQ(dt.year, 2014);
    EXPECT_EQ(dt.month, 12);
    EXPECT_EQ(dt.day, 24);
    EXPECT_EQ(dt.weekday, 2);
    EXPECT_EQ(dt.hour, 13);
    EXPECT_EQ(dt.minute, 30);
    EXPECT_EQ(dt.second, 45);

    // 0xC5 is the halt bit 0x80 over BCD 45; the decoder has to mask bit 7 out or the seconds come
    // out wrong.
    c->rtc->set_reg(0, 0xC5);  // clock halted at 45 s
    RtcGetDateTime(&dt);
    EXPECT_EQ(dt.second, 45);
    // Between commands CE is low and the data line is an output again.
    EXPECT_FALSE(c->pio->level(12));
    EXPECT_EQ(c->pio->function(13), sim::PinFunction::Output);
}

TEST_F(RtcTest, SingleRegistersAndBurstWriteReachTheChip) {
    // The command byte is 0x80 plus the register number shifted left once, with bit 0 set for a
    // read: register 1 gives 0x82 and 0x83.
    RtcWriteReg(1, 0x59);
    EXPECT_EQ(c->rtc->last_command(), 0x82);
    uint16_t v = 0;
    RtcReadReg(1, &v);
    EXPECT_EQ(c->rtc->last_command(), 0x83);
    EXPECT_EQ(v, 0x59);

    // A burst write sets the calendar; the chip then keeps time.
    const uint8_t set[8] = {0x58, 0x59, 0x23, 0x31, 0x12, 0x07, 0x99, 0x00};
    RtcBurstWrite(set);
    EXPECT_EQ(c->rtc->last_command(), 0xBE);
    // Two seconds after 23:59:58 every field rolls over, year 99 to 2000 and weekday register 7 to
    // 1, which decodes as 0. The extra 100 ms keeps the read clear of the tick.
    DelayMs(2100);
    RtcDateTime dt{};
    RtcGetDateTime(&dt);
    EXPECT_EQ(dt.year, 2000);
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(dt.weekday, 0);
    EXPECT_EQ(dt.hour, 0);
    EXPECT_EQ(dt.minute, 0);
    EXPECT_EQ(dt.second, 0);
}

TEST_F(RtcTest, ChipCountsTwelveHourTimeAndLeapDays) {
    // 2024-02-28 11:59:59 PM in 12-hour mode.
    const uint8_t set[8] = {0x59, 0x59, 0xB1, 0x28, 0x02, 0x03, 0x24, 0x00};
    // 0xB1 is 0x80 for 12-hour mode, 0x20 for PM and BCD 11. One second later 0x92 keeps the mode
    // bit, drops PM and holds 12.
    RtcBurstWrite(set);
    DelayMs(1010);
    EXPECT_EQ(c->rtc->reg(2), 0x92);  // 12 AM
    EXPECT_EQ(c->rtc->reg(3), 0x29);
    EXPECT_EQ(c->rtc->reg(4), 0x02);
    // A halted clock stands still.
    RtcWriteReg(0, 0x80);
    DelayMs(3000);
    EXPECT_EQ(c->rtc->reg(0), 0x80);
}

TEST_F(RtcTest, NvramAddressesOutsideTheRamAreRefusedWithoutABusCycle) {
    uint64_t before = c->rtc->commands();
    m().trace_io = true;
    m().trace.clear();
    EXPECT_EQ(NvramWriteByte(31, 1), -9);
    EXPECT_EQ(NvramWriteByte(-1, 1), -9);
    EXPECT_EQ(NvramReadByte(-1), -9);
    EXPECT_EQ(NvramReadByte(31), -9);
    EXPECT_TRUE(m().trace.empty());
    EXPECT_EQ(c->rtc->commands(), before);
    m().trace_io = false;

    // 30 is the last valid address. Its command is 0xC0 plus 30 shifted left once, so 0xFC to
    // write and 0xFD to read.
    EXPECT_EQ(NvramWriteByte(30, 0x55), 0);
    EXPECT_EQ(c->rtc->last_command(), 0xFC);
    EXPECT_EQ(c->rtc->ram(30), 0x55);
    EXPECT_EQ(NvramReadByte(30), 0x55);
    EXPECT_EQ(c->rtc->last_command(), 0xFD);
    EXPECT_EQ(NvramWriteByte(0, 0xA5), 0);
    EXPECT_EQ(c->rtc->last_command(), 0xC0);
    EXPECT_EQ(NvramReadByte(0), 0xA5);
}

TEST_F(RtcTest, WriteProtectBitKeepsTheRam) {
    c->rtc->set_ram(5, 0x11);
    // Bit 7 of register 7 blocks writes to the RAM, yet register 7 itself still takes the 0x00
    // below that lifts the block.
    RtcWriteReg(7, 0x80);
    EXPECT_EQ(NvramWriteByte(5, 0x22), 0);  // not verified: the chip ignored it
    EXPECT_EQ(c->rtc->ram(5), 0x11);
    EXPECT_EQ(NvramReadByte(5), 0x11);
    RtcWriteReg(7, 0x00);
    EXPECT_EQ(NvramWriteByte(5, 0x22), 0);
    EXPECT_EQ(NvramReadByte(5), 0x22);
}

TEST_F(RtcTest, ContentsSurviveInTheStateFolder) {
    NvramWriteByte(3, 0x77);
    // The second controller reads the state folder while it is built, so the save has to come
    // first.
    c->save();
    auto again =
        sim::build_controller(c->desc, [](sim::Machine& mm) { return std::make_unique<sim::ScriptConsole>(mm); });
    EXPECT_EQ(again->rtc->ram(3), 0x77);
}
