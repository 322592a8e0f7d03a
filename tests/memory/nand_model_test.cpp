// The NAND chip and board models through their own bus cycles, as a data
// sheet describes the part: read pointers, busy time, program and erase
// rules, write protection and the chip select of the board.
#include <gtest/gtest.h>

#include <memory>

#include "sim/boards/nand_board.h"
#include "sim/chips/nand_flash.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"

using namespace sim;

namespace {

class NandModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller("board=q850,nand-bad=none");
        chip = &c->nand->chip();
    }
    void cmd(uint8_t v) { chip->write(true, false, v); }
    void addr(uint8_t v) { chip->write(false, true, v); }
    void data(uint8_t v) { chip->write(false, false, v); }
    void page_address(uint8_t column, uint16_t row) {
        addr(column);
        addr(uint8_t(row));
        addr(uint8_t(row >> 8));
    }
    void wait() { c->m().run_until(c->m().now() + 3 * kMs); }

    std::unique_ptr<Controller> c;
    NandFlash* chip = nullptr;
};

uint8_t val(int column) { return uint8_t(column ^ (column >> 8) * 0xA5); }

TEST_F(NandModelTest, ReadPointersAndBusyTime) {
    for (int i = 0; i < 528; ++i) chip->set_byte(0, 1, uint32_t(i), val(i));
    chip->set_write_enable(true);
    // Area B: the column byte counts from 256.
    cmd(0x01);
    page_address(4, 1);
    EXPECT_FALSE(chip->ready());
    EXPECT_EQ(chip->read(), 0xFF) << "no data while busy";
    wait();
    EXPECT_EQ(chip->read(), val(260));
    EXPECT_EQ(chip->read(), val(261));
    // A read command without an address lets data go on from where it was.
    cmd(0x70);
    EXPECT_EQ(chip->read(), 0xC0);
    cmd(0x00);
    EXPECT_EQ(chip->read(), val(262));
    // Area B serves one operation: a program after it starts in area A.
    cmd(0x01);
    page_address(0, 2);
    wait();
    cmd(0x80);
    page_address(7, 2);
    data(0x11);
    cmd(0x10);
    wait();
    EXPECT_EQ(chip->byte(0, 2, 7), 0x11);
    // Area C stays: a program after a spare read lands in the spare area; its
    // column uses the low four bits.
    cmd(0x50);
    page_address(0x13, 1);
    wait();
    EXPECT_EQ(chip->read(), val(515));
    cmd(0x80);
    page_address(2, 2);
    data(0x22);
    cmd(0x10);
    wait();
    EXPECT_EQ(chip->byte(0, 2, 514), 0x22);
    EXPECT_EQ(chip->byte(0, 2, 2), 0xFF);
    // A reset puts the pointer back on area A.
    cmd(0xFF);
    wait();
    cmd(0x80);
    page_address(3, 2);
    data(0x33);
    cmd(0x10);
    wait();
    EXPECT_EQ(chip->byte(0, 2, 3), 0x33);
}

TEST_F(NandModelTest, ProgramEraseAndProtection) {
    cmd(0x80);
    page_address(0, 0x25);
    data(0x0F);
    data(0xF0);
    cmd(0x10);
    EXPECT_EQ(chip->programs(), 0u) << "write-protected: refused";
    EXPECT_EQ(chip->status(), 0x40);
    chip->set_write_enable(true);
    cmd(0x80);
    page_address(0, 0x25);
    data(0x0F);
    data(0xF0);
    cmd(0x10);
    EXPECT_EQ(chip->status(), 0x80) << "busy, not protected";
    // While busy only a status read or a reset is taken.
    cmd(0x90);
    addr(0);
    EXPECT_EQ(chip->read(), 0xFF);
    wait();
    EXPECT_EQ(chip->status(), 0xC0);
    EXPECT_EQ(chip->byte(2, 5, 0), 0x0F);
    EXPECT_EQ(chip->byte(2, 5, 1), 0xF0);
    EXPECT_EQ(chip->byte(2, 5, 2), 0xFF) << "bytes not loaded are left alone";
    // Bits only go from 1 to 0.
    cmd(0x80);
    page_address(0, 0x25);
    data(0xF0);
    cmd(0x10);
    wait();
    EXPECT_EQ(chip->byte(2, 5, 0), 0x00);
    // The erase takes the row bytes only and clears the whole block.
    cmd(0x60);
    addr(0x20);
    addr(0x00);
    cmd(0xD0);
    EXPECT_FALSE(chip->ready());
    wait();
    EXPECT_TRUE(chip->block_erased(2));
    EXPECT_EQ(chip->erases(), 1u);
    // A confirm without its set-up does nothing.
    cmd(0xD0);
    cmd(0x10);
    EXPECT_TRUE(chip->ready());
    EXPECT_EQ(chip->erases(), 1u);
    cmd(0x90);
    addr(0);
    EXPECT_EQ(chip->read(), 0xEC);
    EXPECT_EQ(chip->read(), 0xE3);
}

TEST_F(NandModelTest, FactoryBadBlocksFailAndKeepTheirMark) {
    c = make_test_controller("board=q850");
    chip = &c->nand->chip();
    ASSERT_EQ(chip->bad_blocks(), NandChipConfig::default_bad(512));
    uint32_t bad = chip->bad_blocks()[0];
    EXPECT_EQ(chip->byte(bad, 0, 517), 0x00);
    EXPECT_EQ(chip->byte(bad, 1, 517), 0x00);
    chip->set_write_enable(true);
    cmd(0x60);
    addr(uint8_t(bad << 4));
    addr(uint8_t(bad >> 4));
    cmd(0xD0);
    wait();
    EXPECT_EQ(chip->status(), 0xC1);
    EXPECT_EQ(chip->byte(bad, 0, 517), 0x00);
    cmd(0xFF);
    wait();
    EXPECT_EQ(chip->status(), 0xC0) << "a reset clears the fail bit";
}

TEST_F(NandModelTest, TheBoardSelectsTheChipThroughItsPioLine) {
    // Type 0x30: base 0 and CE# on PIO9, which is no output yet and reads high.
    EXPECT_FALSE(c->nand->selected());
    c->m().io_write(1, 1, false);
    c->m().io_write(0, 0x90, false);
    EXPECT_EQ(c->nand->unselected_cycles(), 1u);
    EXPECT_TRUE(chip->cycles().empty());
    EXPECT_EQ(c->m().io_read(1, false), 1) << "ready is the board's own line";
    // Where the slot selects the chip itself, no line is needed.
    c = make_test_controller("board=q850,type=0x25,version=0x0300");
    EXPECT_EQ(c->nand->placement().base, 0x0500);
    EXPECT_TRUE(c->nand->selected());
    c->m().io_write(0x501, 1, false);
    c->m().io_write(0x500, 0x90, false);
    c->m().io_write(0x501, 2, false);
    c->m().io_write(0x500, 0, false);
    c->m().io_write(0x501, 0, false);
    EXPECT_EQ(c->m().io_read(0x500, false), 0xEC);
    c->m().io_write(0x502, 7, false);
    EXPECT_EQ(c->nand->protect_register(), 7);
    EXPECT_EQ(c->nand->chip().status() & 0x80, 0x80);
}

}  // namespace
