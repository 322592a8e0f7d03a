// The SRAM board module (the 128 KB build, highest block 1023) against the
// model of the board's window and page register.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "hal/hal.h"
#include "lib/boards/memory/Q857.h"
#include "sim/boards/sram_board.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"
#include "tests/support/program_harness.h"

using namespace sim;

namespace {

class SramTest : public ::testing::Test {
protected:
    // Q857_CurPage is a global that outlives the controller, so it is set back by hand; otherwise
    // a page left by the last test would count as current. The controller has to exist before
    // Q857_Init, and a failed ASSERT here skips the test body.
    void SetUp() override {
        c = make_test_controller("board=q857");
        Q857_CurPage = 0;
        ASSERT_EQ(Q857_Init(), 0);
    }
    // Looks through c on each call; a reference kept while c is replaced would dangle.
    BatterySram& sram() { return *c->sram; }
    std::unique_ptr<Controller> c;
};

TEST_F(SramTest, InitMakesPio14AnOutputAndWritesPageZero) {
    EXPECT_EQ(Q857_GetLibVersion(), 0x200);
    EXPECT_EQ(c->pio->function(14), PinFunction::Output);
    EXPECT_TRUE(c->pio->level(14)) << "the window is back on the bus";
    uint64_t writes = sram().page_register_writes();
    EXPECT_EQ(writes, 2u) << "low and high byte";
    // Even when the page is already 0.
    Q857_Init();
    EXPECT_EQ(sram().page_register_writes(), writes + 2);
    EXPECT_EQ(sram().page_register(), 0);
}

// {1024, 200} and {-1, -1} are out of range in both parts and give -10, the block's code; -2 comes
// when the block is good and the offset is not.
TEST_F(SramTest, BlockCallsCheckBlockFirstThenOffset) {
    struct Case {
        int16_t block, offset, result;
    } cases[] = {
        {1024, 0, -10}, {1024, 200, -10}, {-1, 0, -10}, {-1, -1, -10}, {0, 128, -2}, {1023, -1, -2},
    };
    // Moves the page to 3 first, so that a page change or a stray write by the failing calls would
    // show.
    ASSERT_EQ(Q857_WriteByte(3, 4, 0x99), 0);
    uint64_t writes = sram().page_register_writes();
    for (const Case& k : cases) {
        EXPECT_EQ(Q857_ReadByte(k.block, k.offset), k.result) << k.block << "," << k.offset;
        EXPECT_EQ(Q857_WriteByte(k.block, k.offset, 0x11), k.result) << k.block << "," << k.offset;
    }
    EXPECT_EQ(sram().page_register_writes(), writes) << "a failed call leaves the page alone";
    EXPECT_EQ(Q857_CurPage, 3);
    for (uint32_t a = 0; a < sram().size(); ++a) {
        if (a == 3 * 128 + 4) continue;
        ASSERT_EQ(sram().byte(a), 0) << a;
    }
}

TEST_F(SramTest, BytesLandInTheirPage) {
    EXPECT_EQ(Q857_WriteByte(1023, 127, 0xA5), 0);
    EXPECT_EQ(sram().byte(0x1FFFF), 0xA5);
    // Block 512 is 0x200, so it needs the high byte of the page register as well as the low one.
    EXPECT_EQ(Q857_WriteByte(512, 0, 0x5A), 0);
    EXPECT_EQ(sram().byte(512 * 128), 0x5A);
    EXPECT_EQ(Q857_ReadByte(1023, 127), 0xA5);
    // Ports 0x10 to 0x3F belong to the window too (no serial board in the slot).
    EXPECT_EQ(Q857_WriteByte(7, 0x20, 0x66), 0);
    EXPECT_EQ(sram().byte(7 * 128 + 0x20), 0x66);
    EXPECT_EQ(Q857_ReadByte(7, 0x20), 0x66);
    // Placed in the model directly, so the read is checked without the module's own write. 0x80 /
    // 128 is page 1, offset 0.
    sram().set_byte(0x80, 0x3C);
    EXPECT_EQ(Q857_ReadAbs(0x80), 0x3C);
    EXPECT_EQ(sram().page(), 1u);
    EXPECT_EQ(Q857_ReadAbs(0x1FFFF), 0xA5);
    EXPECT_EQ(sram().page(), 1023u);
    Q857_WriteAbs(0x1FF80, 0x77);
    EXPECT_EQ(sram().byte(0x1FF80), 0x77);
}

TEST_F(SramTest, ThePageRegisterIsWrittenOnlyOnAChange) {
    uint64_t w0 = sram().page_register_writes();
    Q857_ReadByte(5, 1);
    Q857_ReadByte(5, 2);
    Q857_WriteByte(5, 3, 1);
    Q857_ReadAbs(5 * 128 + 9);
    EXPECT_EQ(sram().page_register_writes() - w0, 2u) << "one page change";
    // A run across pages: once per new page.
    uint8_t data[300];
    for (int i = 0; i < 300; ++i) data[i] = uint8_t(i);
    w0 = sram().page_register_writes();
    // 28 + 128 + 128 + 16 bytes on four pages, at two register writes each, make 8. The page was 5
    // before, so page 100 counts as a change too.
    Q857_WriteAbsN(100 * 128 + 100, 300, data);  // pages 100 to 103
    EXPECT_EQ(sram().page_register_writes() - w0, 8u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(sram().byte(100 * 128 + 100 + i), uint8_t(i)) << i;
    uint8_t back[300] = {};
    EXPECT_EQ(Q857_ReadAbsN(100 * 128 + 100, 300, back), 0);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(back[i], uint8_t(i)) << i;
    // Nothing for a count of 0 or below.
    uint8_t untouched[2] = {0xEE, 0xEE};
    EXPECT_EQ(Q857_ReadAbsN(0, 0, untouched), 0);
    EXPECT_EQ(Q857_ReadAbsN(0, -5, untouched), 0);
    EXPECT_EQ(untouched[0], 0xEE);
}

TEST_F(SramTest, ContentsStayInTheStateFolder) {
    std::string dir = kelm_test::make_state_dir();
    c = make_test_controller("board=q858,state=" + dir);
    Q857_CurPage = 0;
    Q857_Init();
    EXPECT_EQ(sram().size(), 512u * 1024u);
    Q857_WriteAbs(0x7FFFF, 0x42);
    // The next controller is built before the assignment destroys this one, so the contents have
    // to be saved by hand first.
    c->save();
    c = make_test_controller("board=q858,state=" + dir);
    EXPECT_EQ(sram().byte(0x7FFFF), 0x42);
    c = make_test_controller("board=q857,state=" + dir);
    // 0x7FFFF modulo 128 KB is 0x1FFFF, the byte where the 0x42 could turn up if the two sizes
    // shared their contents.
    EXPECT_EQ(sram().byte(0x1FFFF), 0x00) << "each board size has its own contents";
    c.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
