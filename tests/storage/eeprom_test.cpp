// The controller EEPROM module against the two-wire EEPROM model.
#include "lib/storage/eeprom.h"

#include "lib/storage/rtc.h"
#include "storage_fixture.h"

using EepromTest = StorageTest;

TEST_F(EepromTest, WritesInARowWaitThroughEachWriteCycle) {
    EepromUnprotect();
    for (int a = 0; a < 256; ++a) ASSERT_EQ(EepromWriteByte(1, int16_t(a), uint8_t(a * 7 + 3)), 0) << a;
    EepromProtect();
    EXPECT_EQ(c->eeprom->write_cycles(), 256u);
    // Every select after the first met a chip busy with the previous write.
    EXPECT_GE(c->eeprom->refused_selects(), 255u);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(c->eeprom->byte(uint32_t(256 + a)), uint8_t(a * 7 + 3)) << a;
        EXPECT_EQ(EepromReadByte(1, int16_t(a)), uint8_t(a * 7 + 3)) << a;
    }
    EXPECT_EQ(c->eeprom->byte(0), 0xFF);  // block 0 untouched
}

TEST_F(EepromTest, LayoutWordReadsLowByteFirstAndTheCounterMovesOn) {
    set_layout(0x0E1C);
    c->eeprom->set_byte(0, 0x5A);
    uint8_t b[2] = {};
    EXPECT_EQ(EepromReadBlock(7, 254, 2, b), 0);
    EXPECT_EQ(b[0] | b[1] << 8, 0x0E1C);
    // One past the last byte read is the end of the chip: the counter wraps to 0.
    EXPECT_EQ(EepromReadNext(7), 0x5A);
    EXPECT_EQ(c->eeprom->address_counter(), 1u);
}

TEST_F(EepromTest, BlockReadOfZeroBytesTouchesNothing) {
    uint8_t b[1] = {0x33};
    m().trace_io = true;
    m().trace.clear();
    EXPECT_EQ(EepromReadBlock(1, 0, 0, b), 0);
    EXPECT_TRUE(m().trace.empty());
    EXPECT_EQ(b[0], 0x33);
}

TEST_F(EepromTest, WithoutAChipEveryOperationTakesNineHundredTries) {
    c->pio->detach(c->eeprom);
    StartCounter bus(*c->pio, 26, 3);
    uint8_t b[2] = {0x11, 0x22};
    EXPECT_EQ(EepromReadByte(1, 0), -1);
    EXPECT_EQ(bus.starts, 900u);
    EXPECT_EQ(EepromReadBlock(1, 0, 2, b), -1);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[1], 0x22);
    EXPECT_EQ(EepromWriteByte(1, 0, 5), -1);
    EXPECT_EQ(EepromWriteBlock(1, 0, 2, b), -1);
    EXPECT_EQ(EepromReadNext(1), 0xFF);
    EXPECT_EQ(bus.starts, 5 * 900u);
    EXPECT_EQ(EepromNackFlag, 8);
}

namespace {
// Notes whether the chip was still in its write cycle when WP rose.
class WpWatch : public sim::PinListener {
public:
    WpWatch(sim::Pio& pio, sim::I2cEeprom& chip) : pio_(pio), chip_(chip) { pio.attach(this, 1u << 2); }
    ~WpWatch() override { pio_.detach(this); }
    void on_pins(uint32_t levels, uint32_t changed) override {
        if ((changed & 4) && (levels & 4)) {
            ++rises;
            busy_at_rise = chip_.busy();
        }
    }
    int rises = 0;
    bool busy_at_rise = true;

private:
    sim::Pio& pio_;
    sim::I2cEeprom& chip_;
};
}  // namespace

TEST_F(EepromTest, ProtectWaitsForTheWriteCycleBeforeRaisingWp) {
    EepromUnprotect();
    EXPECT_FALSE(c->pio->level(2));
    EXPECT_EQ(EepromWriteByte(1, 9, 0x42), 0);
    EXPECT_EQ(EepromWritePending, 1);
    WpWatch watch(*c->pio, *c->eeprom);
    EepromProtect();
    EXPECT_EQ(watch.rises, 1);
    EXPECT_FALSE(watch.busy_at_rise);
    EXPECT_EQ(EepromWritePending, 0);
    EXPECT_EQ(c->eeprom->byte(256 + 9), 0x42);
}

TEST_F(EepromTest, ProtectedChipKeepsItsContents) {
    // The boot state leaves WP high: a write is not refused by the module,
    // but the chip takes nothing.
    EXPECT_TRUE(c->pio->level(2));
    EXPECT_EQ(EepromWriteByte(1, 5, 0x99), 0);
    EXPECT_EQ(c->eeprom->byte(256 + 5), 0xFF);
    EXPECT_EQ(c->eeprom->write_cycles(), 0u);
}

TEST_F(EepromTest, OneBlockWriteRollsOverInsideTheChipsPage) {
    // The module does not split block writes at the 16-byte page.
    EepromUnprotect();
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(EepromWriteBlock(1, 14, 4, data), 0);
    uint8_t back[4] = {};
    EXPECT_EQ(EepromReadBlock(1, 14, 2, back), 0);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(c->eeprom->byte(256 + 0), 3);
    EXPECT_EQ(c->eeprom->byte(256 + 1), 4);
    EXPECT_EQ(c->eeprom->byte(256 + 16), 0xFF);
    EXPECT_EQ(c->eeprom->write_cycles(), 1u);
}

TEST_F(EepromTest, SharedClockTrafficLeavesEachChipAlone) {
    // The clock chip and the EEPROM share SCL/SCLK on PIO26.
    EepromUnprotect();
    ASSERT_EQ(EepromWriteByte(1, 0, 0x11), 0);
    uint64_t rtc_commands = c->rtc->commands();
    ASSERT_EQ(EepromReadByte(1, 0), 0x11);
    EXPECT_EQ(c->rtc->commands(), rtc_commands);
    uint64_t starts = c->eeprom->starts();
    for (int16_t a = 0; a < 31; ++a) ASSERT_EQ(NvramWriteByte(a, uint8_t(a)), 0);
    uint8_t regs[8];
    RtcBurstRead(regs);
    EXPECT_EQ(c->eeprom->starts(), starts);
    EXPECT_EQ(c->eeprom->write_cycles(), 1u);
    EXPECT_EQ(EepromReadByte(1, 0), 0x11);
    EXPECT_EQ(NvramReadByte(30), 30);
}
