// The NAND board module against the model of the board and its chip: board
// placement by the controller's ROM bytes, identification, address cycles,
// ready and status waits, write protection, pages, byte ranges, erase,
// verify, the blank test and the bad-block bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/boards/memory/Q850.h"
#include "lib/core/system.h"
#include "sim/boards/nand_board.h"
#include "sim/chips/nand_flash.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"
#include "tests/support/library_reset.h"
#include "tests/support/program_harness.h"

using namespace sim;

namespace {

class NandTest : public ::testing::Test {
protected:
    void SetUp() override { make("board=q850"); }

    void make(const std::string& desc) {
        c.reset();
        c = make_test_controller(desc);
        kelm_test::reset_library_modules();
    }
    NandFlash& chip() { return c->nand->chip(); }
    Machine& m() { return c->m(); }

    // Command and address cycles the chip latched during fn.
    std::vector<NandFlash::Cycle> cycles_of(const std::function<void()>& fn) {
        chip().clear_cycles();
        fn();
        return chip().cycles();
    }
    static std::string text(const std::vector<NandFlash::Cycle>& v) {
        std::string s;
        char buf[8];
        for (const auto& k : v) {
            std::snprintf(buf, sizeof buf, "%c%02X ", k.kind, k.value);
            s += buf;
        }
        return s;
    }
    // Falling edges a program wrote to a PIO line's data bit while tracing.
    int falls(int pin) const {
        uint16_t reg = pin < 16 ? 0xFF74 : 0xFF7A;
        uint16_t bit = uint16_t(1u << (pin & 15));
        int n = 0;
        uint32_t last = 0;
        for (const TraceEntry& e : c->m().trace) {
            if (e.addr != reg) continue;
            if (e.kind == 'o' && (last & bit) && !(e.value & bit)) ++n;
            last = e.value;
        }
        return n;
    }

    std::unique_ptr<Controller> c;
};

TEST_F(NandTest, BoardPlacementFollowsTheControllerType) {
    struct Case {
        const char* machine;
        uint16_t base;
        int pin1, pin2, need;
    } cases[] = {
        {"type=0x60,version=0x0100", 0x0200, 24, 25, 1}, {"type=0x25,version=0x0201", 0x0500, 9, 14, 0},
        {"type=0x25,version=0x0200", 0x0608, 20, 21, 1}, {"type=0x28,version=0x0300", 0x0610, 9, 14, 0},
        {"type=0x28,version=0x0105", 0x0610, 20, 21, 1}, {"type=0x53,version=0x0900", 0x0100, 20, 21, 1},
        {"type=0x10,version=0x0100", 0x0000, 9, 14, 1},  {"type=0x30,version=0x0201", 0x0000, 9, 14, 1},
    };
    for (const Case& k : cases) {
        make(std::string("board=q850,") + k.machine);
        EXPECT_EQ(Q850_Init(), 4) << k.machine;
        EXPECT_EQ(Q850_Base, k.base) << k.machine;
        EXPECT_EQ(Pin_CTRL_1, k.pin1) << k.machine;
        EXPECT_EQ(Pin_CTRL_2, k.pin2) << k.machine;
        EXPECT_EQ(bNeedCTRL_12, k.need) << k.machine;
        if (k.need) {
            EXPECT_EQ(c->pio->function(k.pin1), PinFunction::Output) << k.machine;
            EXPECT_EQ(c->pio->function(k.pin2), PinFunction::Output) << k.machine;
            // (PIO21 is also COM1's CTS, which the far end holds low.)
            EXPECT_TRUE(c->pio->level(k.pin1)) << k.machine << ": the chip select rests high";
        }
        // Every chip cycle of a page write and read came while the chip was selected.
        std::vector<uint8_t> d(512, 0x5A), s(16, 0xA5), rd(512), rs(16);
        Q850_WP_FLASH(1);
        EXPECT_EQ(Q850_Write_Page(3, 2, d.data(), s.data()), 0) << k.machine;
        EXPECT_EQ(Q850_Read_Page(3, 2, rd.data(), rs.data()), 0) << k.machine;
        EXPECT_EQ(rd, d) << k.machine;
        EXPECT_EQ(rs, s) << k.machine;
        EXPECT_EQ(c->nand->unselected_cycles(), 0u) << k.machine;
    }
}

TEST_F(NandTest, DeviceCodesSetTheGeometry) {
    struct Case {
        const char* machine;
        int mb, pages, blocks, shift;
        void (*addr)();
    } cases[] = {
        {"board=q850", 4, 16, 512, 4, Q850_FlashAddr3},
        {"board=q851", 8, 16, 1024, 4, Q850_FlashAddr3},
        {"board=q852", 16, 32, 1024, 5, Q850_FlashAddr3},
        {"board=q852,nand-chip=0x75", 32, 32, 2048, 5, Q850_FlashAddr3},
        {"board=q853", 64, 32, 4096, 5, Q850_FlashAddr4},
        {"board=q854", 128, 32, 8192, 5, Q850_FlashAddr4},
    };
    for (const Case& k : cases) {
        make(std::string(k.machine) + ",nand-bad=none");
        EXPECT_EQ(Q850_Init(), k.mb) << k.machine;
        EXPECT_EQ(cFlashType, k.mb) << k.machine;
        EXPECT_EQ(PageNoPerBlock, k.pages) << k.machine;
        EXPECT_EQ(MaxBlock, k.blocks) << k.machine;
        EXPECT_EQ(PageShift, k.shift) << k.machine;
        EXPECT_EQ(Q850_FLASH_ADDR, k.addr) << k.machine;
        EXPECT_EQ(PageDataSize, 512);
        EXPECT_EQ(PageSpareDataSize, 16);
        EXPECT_EQ(PageFullSize, 528);
        EXPECT_EQ(PageSize_A, 256);
        EXPECT_FALSE(Q850_PageBuf.is_null()) << k.machine;
        EXPECT_FALSE(Q850_InvalidTable.is_null()) << k.machine;
        EXPECT_EQ(Q850_InvalidNo, 0) << k.machine;
        EXPECT_EQ(Q850_FirstBlock, 0) << k.machine;
    }
}

TEST_F(NandTest, NoChipOrAnUnknownOneIsNotFound) {
    // An empty slot, a chip that never gets ready, and a device code not in the table.
    make("board=none");
    EXPECT_EQ(Q850_Init(), 0);
    make("board=q850");
    chip().set_stuck_busy(true);
    EXPECT_EQ(Q850_Init(), 0);
    make("board=q850,nand-chip=0x12");
    EXPECT_EQ(Q850_Init(), 0);
    EXPECT_TRUE(Q850_PageBuf.is_null()) << "no buffer for an unknown chip";
    EXPECT_TRUE(Q850_FLASH_ADDR == nullptr);
    EXPECT_EQ(MaxBlock, 0);
    // Page calls before a successful start answer out of range and touch nothing.
    uint8_t d[512], s[16];
    EXPECT_EQ(Q850_Read_Page(0, 0, d, s), 2);
    EXPECT_EQ(Q850_Erase_FLASH_Block(0), 2);
    EXPECT_EQ(Q850_CheckBlank(0), -60);
}

TEST_F(NandTest, IdentificationAndResetCycles) {
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_EQ(text(cycles_of([] { Q850_Reset_FLASH(); })).substr(0, 8), "CFF C70 ");
    uint8_t maker = 0, device = 0;
    EXPECT_EQ(text(cycles_of([&] { Q850_ReadId(&maker, &device); })), "C90 A00 ");
    EXPECT_EQ(maker, 0xEC);
    EXPECT_EQ(device, 0xE3);
    EXPECT_EQ(Q850_Reset_FLASH(), 0);
    chip().set_stuck_busy(true);
    Time t0 = m().now();
    EXPECT_EQ(Q850_Reset_FLASH(), 1);
    EXPECT_GT(m().now() - t0, 10 * kMs) << "100000 status reads";
    EXPECT_EQ(Q850_WaitFlashReady(), -5);
}

TEST_F(NandTest, AddressCyclesOfSmallAndLargeChips) {
    // Block 300, page 7 of a 32-page chip: row 300 x 32 + 7 = 0x2587.
    make("board=q852,nand-chip=0x75,nand-bad=none");
    ASSERT_EQ(Q850_Init(), 32);
    uint8_t d[512], s[16];
    EXPECT_EQ(text(cycles_of([&] { Q850_Read_Page(300, 7, d, s); })), "C00 A00 A87 A25 C00 ");
    Q850_WP_FLASH(1);
    EXPECT_EQ(text(cycles_of([] { Q850_Erase_FLASH_Block(300); })).substr(0, 20), "C60 A80 A25 CD0 C70 ");

    make("board=q853,nand-bad=none");
    ASSERT_EQ(Q850_Init(), 64);
    EXPECT_EQ(text(cycles_of([&] { Q850_Read_Page(4095, 31, d, s); })), "C00 A00 AFF AFF A01 C00 ");
    Q850_WP_FLASH(1);
    EXPECT_EQ(text(cycles_of([] { Q850_Erase_FLASH_Block(4095); })).substr(0, 24), "C60 AE0 AFF A01 CD0 C70 ");
    // The row bits above 16 reach the right page.
    std::vector<uint8_t> data(512, 0x3C), spare(16, 0xC3);
    EXPECT_EQ(Q850_Write_Page(4095, 31, data.data(), spare.data()), 0);
    EXPECT_EQ(chip().byte(4095, 31, 0), 0x3C);
    EXPECT_EQ(chip().byte(4095, 31, 527), 0xC3);
    EXPECT_EQ(chip().byte(4095 & 0x7FF, 31, 0), 0xFF) << "not in the lower half";
}

TEST_F(NandTest, ColumnsPickTheirAreaAndSendTheOffsetWithinIt) {
    ASSERT_EQ(Q850_Init(), 4);
    uint8_t buf[32];
    struct Case {
        uint16_t column;
        const char* cycles;
    } cases[] = {
        {0, "C00 A00 A22 A00 C00 "},   {255, "C00 AFF A22 A00 C00 "}, {300, "C01 A2C A22 A00 C01 "},
        {511, "C01 AFF A22 A00 C01 "}, {517, "C50 A05 A22 A00 C50 "},
    };
    for (const Case& k : cases)
        EXPECT_EQ(text(cycles_of([&] { Q850_Read_Page_nByte(2, 2, k.column, buf, 1); })), k.cycles) << k.column;
}

TEST_F(NandTest, PagesRoundTripWithTheirSpareArea) {
    ASSERT_EQ(Q850_Init(), 4);
    std::vector<uint8_t> d(512), s(16), rd(512), rs(16);
    for (int i = 0; i < 512; ++i) d[i] = uint8_t(i * 7);
    for (int i = 0; i < 16; ++i) s[i] = uint8_t(0xF0 + i);
    s[5] = 0xFF;  // not a bad-block mark
    Q850_WP_FLASH(1);
    EXPECT_EQ(Q850_Write_Page(10, 15, d.data(), s.data()), 0);
    EXPECT_EQ(chip().byte(10, 15, 100), uint8_t(700));
    EXPECT_EQ(chip().byte(10, 15, 512), 0xF0);
    EXPECT_EQ(Q850_Read_Page(10, 15, rd.data(), rs.data()), 0);
    EXPECT_EQ(rd, d);
    EXPECT_EQ(rs, s);

    // Out of range (compared unsigned): 2, and nothing reaches the chip.
    uint16_t bad_blocks[] = {512, 0xFFFF};
    for (uint16_t b : bad_blocks) {
        EXPECT_TRUE(cycles_of([&] {
                        EXPECT_EQ(Q850_Read_Page(b, 0, rd.data(), rs.data()), 2);
                        EXPECT_EQ(Q850_Write_Page(b, 0, d.data(), s.data()), 2);
                        EXPECT_EQ(Q850_Erase_FLASH_Block(b), 2);
                    }).empty());
    }
    EXPECT_EQ(Q850_Read_Page(0, 16, rd.data(), rs.data()), 2);
    EXPECT_EQ(Q850_Write_Page(0, 0xFFFF, d.data(), s.data()), 2);
}

TEST_F(NandTest, ByteRangesOfAPage) {
    ASSERT_EQ(Q850_Init(), 4);
    for (int i = 0; i < 528; ++i) chip().set_byte(4, 3, uint32_t(i), uint8_t(i ^ 0x55));
    std::vector<uint8_t> buf(40, 0xEE);
    // Column 500, 28 bytes: 12 main bytes and the whole spare area.
    EXPECT_EQ(Q850_Read_Page_nByte(4, 3, 500, buf.data(), 28), 0);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(buf[i], uint8_t((500 + i) ^ 0x55)) << i;
    EXPECT_EQ(buf[28], 0xEE) << "nothing past the length";
    struct Case {
        uint16_t block, column, length;
        int16_t result;
    } cases[] = {
        {4, 500, 29, -9}, {4, 0, 529, -9},    {4, 527, 1, 0},     {4, 600, 0, 0},
        {512, 0, 0, 2},   {4, 0xFFFF, 2, -9}, {4, 2, 0xFFFF, -9},  // no 16-bit wrap past the test
    };
    for (const Case& k : cases) {
        chip().clear_cycles();
        EXPECT_EQ(Q850_Read_Page_nByte(k.block, 3, k.column, buf.data(), k.length), k.result)
            << k.block << "/" << k.column << "/" << k.length;
        if (k.result) {
            EXPECT_TRUE(chip().cycles().empty());
        }
    }
    // A range that starts in area B runs on into the spare area.
    EXPECT_EQ(Q850_Read_Page_nByte(4, 3, 300, buf.data(), 3), 0);
    EXPECT_EQ(buf[0], uint8_t(300 ^ 0x55));
}

TEST_F(NandTest, ByteRangeWritesLandAtTheirColumn) {
    ASSERT_EQ(Q850_Init(), 4);
    Q850_WP_FLASH(1);
    const uint8_t data[] = {1, 2, 3, 4};
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 300, data, 4), 0);
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 510, data, 4), 0);  // across into the spare area
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 520, data, 2), 0);
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 10, data, 1), 0);
    auto p = chip().page(6, 1);
    for (int i = 0; i < 528; ++i) {
        uint8_t want = 0xFF;
        if (i >= 300 && i < 304) want = data[i - 300];
        if (i >= 510 && i < 514) want = data[i - 510];
        if (i >= 520 && i < 522) want = data[i - 520];
        if (i == 10) want = 1;
        EXPECT_EQ(p[i], want) << "column " << i;
    }
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 525, data, 4), -9);
    EXPECT_EQ(Q850_Write_Page_nByte(6, 1, 525, data, 0), 0);
    EXPECT_EQ(Q850_Write_Page_nByte(600, 1, 0, data, 0), 2);
    // A byte range after a spare access: the area command comes first, so the
    // chip's pointer does not stay on the spare area.
    Q850_ReadSpareByte(6, 2);
    EXPECT_EQ(Q850_Write_Page_nByte(6, 2, 0, data, 1), 0);
    EXPECT_EQ(chip().byte(6, 2, 0), 1);
}

TEST_F(NandTest, WriteProtectionAndTheStatusResult) {
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_EQ(c->nand->protect_register(), 6) << "Init writes the current flag";
    struct Case {
        int16_t flag;
        int wp;
    } flags[] = {{1, 1}, {0x100, 0}, {0x1FF, 1}, {0, 0}, {-1, 1}};
    for (const Case& k : flags) {
        Q850_WP_FLASH(k.flag);
        EXPECT_EQ(WP, k.wp) << k.flag;
        EXPECT_EQ(c->nand->protect_register(), 6 + k.wp) << k.flag;
    }
    std::vector<uint8_t> d(512, 0), s(16, 0xFF);
    // Protected: refused, status 0x40 XOR 0xC0.
    Q850_WP_FLASH(0);
    EXPECT_EQ(Q850_Read_FLASH_Status(), 0x40);
    EXPECT_EQ(Q850_Write_Page(1, 0, d.data(), s.data()), 0x80);
    EXPECT_EQ(Q850_Erase_FLASH_Block(1), 0x80);
    EXPECT_EQ(chip().byte(1, 0, 0), 0xFF);
    EXPECT_EQ(chip().programs(), 0u);
    // Allowed: status 0xC0 gives 0.
    Q850_WP_FLASH(1);
    EXPECT_EQ(Q850_Read_FLASH_Status(), 0xC0);
    EXPECT_EQ(Q850_Write_Page(1, 0, d.data(), s.data()), 0);
    // A failing program (a factory-bad block): 0xC1 gives 1; the fail bit stays until the next operation.
    uint16_t bad = uint16_t(chip().bad_blocks().at(0));
    EXPECT_EQ(Q850_Write_Page(bad, 4, d.data(), s.data()), 1);
    EXPECT_EQ(Q850_Erase_FLASH_Block(bad), 1);
    Q850_WP_FLASH(0);
    EXPECT_EQ(Q850_Write_Page(bad, 4, d.data(), s.data()), 0x81);
}

TEST_F(NandTest, TheEndOfAnOperationIsTimedInTicks) {
    ASSERT_EQ(Q850_Init(), 4);
    Q850_WP_FLASH(1);
    // Erase 2 ms: inside the limit.
    chip().set_times(12 * kUs, 200 * kUs, 4500 * kUs);
    EXPECT_EQ(Q850_Erase_FLASH_Block(2), 0);
    // A chip that stays busy: 3 after more than 5 ticks.
    chip().set_times(12 * kUs, 200 * kUs, 50 * kMs);
    uint32_t t0 = GetTimeTicks();
    EXPECT_EQ(Q850_Erase_FLASH_Block(3), 3);
    uint32_t spent = GetTimeTicks() - t0;
    EXPECT_GE(spent, 6u);
    EXPECT_LE(spent, 7u);
    // A chip that never gets ready: the page calls answer 3 and the spare calls -200.
    chip().set_stuck_busy(true);
    uint8_t d[512], s[16];
    EXPECT_EQ(Q850_Read_Page(0, 0, d, s), 3);
    EXPECT_EQ(Q850_Read_Page_nByte(0, 0, 0, d, 4), 3);
    EXPECT_EQ(Q850_ReadSpareByte(0, 0), -200);
    EXPECT_EQ(Q850_WriteSpareByte(0, 0, 0), -200);
}

TEST_F(NandTest, VerifyByReadBack) {
    ASSERT_EQ(Q850_Init(), 4);
    Q850_WP_FLASH(1);
    Q850_CheckWriteData = 1;
    std::vector<uint8_t> d(512, 0x0F), s(16, 0xFF);
    EXPECT_EQ(Q850_Write_Page(7, 0, d.data(), s.data()), 0);
    // Bits only go from 1 to 0: writing 0xF0 over 0x0F leaves 0x00 behind.
    std::vector<uint8_t> d2(512, 0xF0);
    EXPECT_EQ(Q850_Write_Page(7, 0, d2.data(), s.data()), 4);
    std::vector<uint8_t> s2(16, 0xFF);
    s2[15] = 0x00;
    EXPECT_EQ(Q850_Write_Page(7, 1, d.data(), s2.data()), 0);
    s2[15] = 0x01;
    EXPECT_EQ(Q850_Write_Page(7, 1, d.data(), s2.data()), 4) << "the spare bytes are compared too";
    const uint8_t one[] = {0x80};
    EXPECT_EQ(Q850_Write_Page_nByte(7, 2, 520, one, 1), 0);
    const uint8_t other[] = {0x7F};
    EXPECT_EQ(Q850_Write_Page_nByte(7, 2, 520, other, 1), 4);
    // Verify off: the same mismatch goes unnoticed.
    Q850_CheckWriteData = 0;
    EXPECT_EQ(Q850_Write_Page(7, 0, d.data(), s.data()), 0);
    // Verify on without a buffer.
    Q850_CheckWriteData = 1;
    Q850_Close();
    EXPECT_EQ(Q850_Write_Page(7, 3, d.data(), s.data()), 0x20);
    EXPECT_EQ(Q850_Write_Page_nByte(7, 3, 0, one, 1), 0x20);
    EXPECT_EQ(Q850_Erase_FLASH_Block(7), -60);
    EXPECT_EQ(Q850_CheckBlank(7), -60);
}

TEST_F(NandTest, EraseAndBlankTest) {
    ASSERT_EQ(Q850_Init(), 4);
    Q850_WP_FLASH(1);
    chip().set_byte(9, 15, 527, 0x00);
    chip().set_byte(9, 0, 0, 0x12);
    EXPECT_EQ(Q850_CheckBlank(9), 2);
    uint64_t before = chip().page_reads();
    EXPECT_EQ(Q850_Erase_FLASH_Block(9), 0);
    EXPECT_EQ(chip().page_reads(), before) << "verify off: no blank test after the erase";
    EXPECT_TRUE(chip().block_erased(9));
    EXPECT_EQ(Q850_CheckBlank(9), 0);
    // A bad-block mark is never blank; a block out of range reads nothing and keeps the marker.
    uint16_t bad = uint16_t(chip().bad_blocks().at(0));
    EXPECT_EQ(Q850_CheckBlank(bad), 2);
    EXPECT_EQ(Q850_CheckBlank(512), 2);
    EXPECT_EQ(hal_peekb(Q850_PageBuf), 0x5E);
    EXPECT_EQ(hal_peekb(Q850_PageBuf + 1), 0xC3);
    // With verify on, an erase that passes is followed by the blank test.
    Q850_CheckWriteData = 1;
    chip().set_byte(9, 3, 3, 0x00);
    EXPECT_EQ(Q850_Erase_FLASH_Block(9), 0);
    uint64_t reads = chip().page_reads();
    EXPECT_EQ(Q850_Erase_FLASH_Block(9), 0);
    EXPECT_EQ(chip().page_reads() - reads, 16u) << "every page read back";
}

TEST_F(NandTest, BadBlockScanReadsTheMarkOfTheFirstTwoPages) {
    make("board=q850,nand-bad=0/1/40");
    chip().set_byte(7, 1, 517, 0x7E);  // mark on page 1 only
    chip().set_byte(8, 0, 516, 0x00);  // not the mark byte
    chip().set_byte(9, 2, 517, 0x00);  // not one of the first two pages
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_EQ(Q850_InvalidNo, 4);
    EXPECT_EQ(Q850_FirstBlock, 2);
    EXPECT_EQ(Q850_GetFirstBlock(), 2);
    for (uint16_t b : {0, 1, 7, 40}) EXPECT_EQ(Q850_IsBlockValid(b), 0) << b;
    for (uint16_t b : {2, 8, 9, 511}) EXPECT_EQ(Q850_IsBlockValid(b), 1) << b;
    EXPECT_EQ(hal_peekb(Q850_InvalidTable), 0x83);
    EXPECT_EQ(hal_peekb(Q850_InvalidTable + 5), 0x01);
    // Page 1 is read only where page 0 shows no mark; the scan changes nothing.
    EXPECT_EQ(chip().page_reads(), 512u + 509u);
    EXPECT_EQ(chip().programs() + chip().erases(), 0u);
}

TEST_F(NandTest, AProgrammedMarkCountsAtTheNextStart) {
    make("board=q850,nand-bad=none");
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_EQ(Q850_InvalidNo, 0);
    EXPECT_EQ(Q850_IsBlockValid(5), 1);
    std::vector<uint8_t> d(512, 0xFF), s(16, 0xFF);
    s[5] = 0x00;
    Q850_WP_FLASH(1);
    EXPECT_EQ(Q850_Write_Page(5, 1, d.data(), s.data()), 0);
    EXPECT_EQ(Q850_IsBlockValid(5), 1) << "the bitmap changes only at the scan";
    Q850_Close();
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_EQ(Q850_InvalidNo, 1);
    EXPECT_EQ(Q850_IsBlockValid(5), 0);
}

TEST_F(NandTest, MarkingABlockBad) {
    make("board=q850,nand-bad=none");
    ASSERT_EQ(Q850_Init(), 4);
    Q850_WP_FLASH(1);
    Q850_MarkInvalidBlock(0);
    EXPECT_EQ(chip().byte(0, 0, 517), 0x00);
    EXPECT_EQ(chip().byte(0, 1, 517), 0x00);
    EXPECT_EQ(chip().byte(0, 2, 517), 0xFF);
    EXPECT_EQ(Q850_InvalidNo, 1);
    EXPECT_EQ(Q850_IsBlockValid(0), 0);
    EXPECT_EQ(WP, 0) << "left write-protected";
    EXPECT_EQ(c->nand->protect_register(), 6);
    EXPECT_EQ(Q850_GetFirstBlock(), 0) << "the scan's answer stays";
    Q850_MarkInvalidBlock(0);
    EXPECT_EQ(Q850_InvalidNo, 2) << "counted again";
    // Out of range: nothing is written, nothing counted.
    chip().clear_cycles();
    Q850_MarkInvalidBlock(512);
    EXPECT_TRUE(chip().cycles().empty());
    EXPECT_EQ(Q850_InvalidNo, 2);
    EXPECT_EQ(Q850_IsBlockValid(512), 0);
    EXPECT_EQ(Q850_IsBlockValid(0xFFFF), 0);
}

TEST_F(NandTest, WithoutABitmapEveryBlockIsGood) {
    // Block checking off.
    make("board=q850");
    Q850_CheckValidBlock = 0;
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_TRUE(Q850_InvalidTable.is_null());
    EXPECT_EQ(Q850_InvalidNo, 0);
    EXPECT_EQ(Q850_FirstBlock, -1);
    EXPECT_EQ(Q850_IsBlockValid(uint16_t(chip().bad_blocks().at(0))), 1);
    EXPECT_EQ(Q850_GetFirstBlock(), 0);
    // No heap for the bitmap of the 128 MB chip (1 KB) beside the page buffer.
    make("board=q854,free=1,nand-bad=0/1");
    ASSERT_EQ(Q850_Init(), 128);
    EXPECT_FALSE(Q850_PageBuf.is_null());
    EXPECT_TRUE(Q850_InvalidTable.is_null());
    EXPECT_EQ(Q850_InvalidNo, 0);
    EXPECT_EQ(Q850_IsBlockValid(0), 1);
    EXPECT_EQ(Q850_GetFirstBlock(), 0);
    // No heap at all.
    make("board=q850,free=0");
    ASSERT_EQ(Q850_Init(), 4);
    EXPECT_TRUE(Q850_PageBuf.is_null());
    EXPECT_EQ(Q850_CheckBlank(0), -60);
}

TEST_F(NandTest, StartingAgainGivesTheEarlierBlocksBack) {
    // 1 KB of heap holds one page buffer and bitmap, not two.
    make("board=q850,free=1");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Q850_Init(), 4) << i;
        ASSERT_FALSE(Q850_PageBuf.is_null()) << "start " << i;
        ASSERT_FALSE(Q850_InvalidTable.is_null()) << "start " << i;
    }
    EXPECT_EQ(Q850_InvalidNo, 40) << "the counts are kept";
    Q850_Close();
    EXPECT_TRUE(Q850_PageBuf.is_null());
    EXPECT_TRUE(Q850_InvalidTable.is_null());
    // Everything is back: a block of the whole heap is there again.
    FarPtr all = hal_farmalloc(900);
    EXPECT_FALSE(all.is_null());
}

TEST_F(NandTest, ControlPinRule) {
    // The command cycle pulses Pin_CTRL_1 even where the board needs no pins;
    // the status read adds its own pulse only where it does.
    struct Case {
        const char* machine;
        int cmd_falls, status_falls, page_read_falls;
    } cases[] = {
        {"board=q850,type=0x25,version=0x0201", 1, 1, 3},
        {"board=q850,type=0x25,version=0x0200", 1, 2, 4},
    };
    for (const Case& k : cases) {
        make(k.machine);
        ASSERT_EQ(Q850_Init(), 4) << k.machine;
        m().trace_io = true;
        m().trace.clear();
        Q850_FlashCmd(0x70);
        EXPECT_EQ(falls(Pin_CTRL_1), k.cmd_falls) << k.machine;
        m().trace.clear();
        Q850_Read_FLASH_Status();
        EXPECT_EQ(falls(Pin_CTRL_1), k.status_falls) << k.machine;
        m().trace.clear();
        uint8_t d[512], s[16];
        Q850_Read_Page(0, 0, d, s);
        EXPECT_EQ(falls(Pin_CTRL_1), k.page_read_falls) << k.machine;
        EXPECT_EQ(falls(Pin_CTRL_2), 0) << k.machine;
        m().trace_io = false;
    }
}

TEST_F(NandTest, ContentsStayInTheStateFolder) {
    std::string dir = kelm_test::make_state_dir();
    make("board=q850,state=" + dir);
    ASSERT_EQ(Q850_Init(), 4);
    std::vector<uint8_t> d(512, 0x42), s(16, 0x24);
    Q850_WP_FLASH(1);
    ASSERT_EQ(Q850_Write_Page(100, 9, d.data(), s.data()), 0);
    c->save();
    make("board=q850,state=" + dir);
    EXPECT_EQ(chip().byte(100, 9, 0), 0x42);
    EXPECT_EQ(chip().byte(100, 9, 527), 0x24);
    EXPECT_EQ(chip().bad_blocks(), NandChipConfig::default_bad(512));
    // Another chip size keeps its own contents.
    make("board=q851,state=" + dir);
    EXPECT_EQ(chip().byte(100, 9, 0), 0xFF);
    c.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
