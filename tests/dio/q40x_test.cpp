// The Q405 input calls at port 1, the Q404 output word with its channel gap
// at bit 7, and the Q403 input word.
#include <gtest/gtest.h>

#include "hal/hal.h"
#include "lib/boards/dio/Q242.h"
#include "lib/boards/dio/Q403.h"
#include "lib/boards/dio/Q404.h"
#include "lib/boards/dio/Q405.h"
#include "tests/dio/dio_rig.h"

using dio_test::Rig;
using dio_test::set_masks;

namespace {

// Checks the digital input and output calls of several boards by their results and by the port and
// width of their bus accesses. An input that is on reads as 0, so the expected words are
// complements within the mask. The Q405 calls depend on masks set beforehand, while the Q403 and
// Q404 tests call their board's init first.
TEST(Q405Inputs, ReadPortOneThroughTheDiMask) {
    struct Case {
        const char* board;
        uint16_t di;
        uint16_t on;
        int16_t all;
    } cases[] = {
        {"q405", 0x0F, 0x00, 0x0F}, {"q405", 0x0F, 0x05, 0x0A}, {"q405", 0x0F, 0x0F, 0x00},
        {"q401", 0x3F, 0x21, 0x1E}, {"q401", 0x3F, 0x00, 0x3F},
    };
    // With mask 0x0F and inputs 0x05 on, the result is ~0x05 & 0x0F = 0x0A. Channels outside the
    // mask, here 4 to 7, must read 0.
    for (const Case& k : cases) {
        Rig r(std::string("board=") + k.board);
        set_masks(k.di, 0x7F);
        r.board().set_inputs_on(k.on);
        EXPECT_EQ(Q405_Read_All_DI(), k.all) << k.board << " on 0x" << std::hex << k.on;
        for (int16_t ch = 0; ch < 8; ++ch)
            EXPECT_EQ(Q405_Read_One_DI(ch), (k.all >> ch) & 1) << k.board << " channel " << ch;
    }
}

TEST(Q405Inputs, PortZeroIsNotRead) {
    Rig r("board=q405");
    set_masks(0x0F, 0x3F);
    r.m().trace_io = true;
    Q405_Read_All_DI();
    Q405_Read_One_DI(2);
    r.m().trace_io = false;
    ASSERT_EQ(r.m().trace.size(), 2u);
    for (const auto& e : r.m().trace) {
        EXPECT_EQ(e.addr, 1u);
        EXPECT_EQ(e.width, 1);
    }
}

TEST(Q404Outputs, ChannelsMapAroundBitSeven) {
    Rig r("board=q404");
    EXPECT_EQ(Q404_Init(), 0);
    EXPECT_EQ(Q404_GetLibVersion(), 0x200);
    // Channels 0 to 6 use the bit of their own number and channels from 7 up use the next one, so
    // 12 sets bit 13 (0x2000). The steps build on each other, and any status but 0 switches on, as
    // the 5 shows.
    struct Case {
        int16_t channel, status;
        uint16_t word;
    };
    // clang-format off
    const Case steps[] = {
        {7, 1, 0x0100},
        {6, 1, 0x0140},
        {12, 1, 0x2140},
        {13, 1, 0x2140},  // bit 14: the mask takes it off again
        {0, 5, 0x2141},
        {7, 0, 0x2041},
        {0, 0, 0x2040},
        {31, 1, 0x2041},  // 31 + 1 taken modulo 32 is bit 0
    };
    // clang-format on
    for (const Case& k : steps) {
        uint64_t writes = r.board().output_writes();
        Q404_Write_One_DO(k.channel, k.status);
        EXPECT_EQ(r.board().latch(), k.word) << "channel " << k.channel;
        EXPECT_EQ(Q404_Read_All_DO(), int16_t(k.word)) << "channel " << k.channel;
        EXPECT_EQ(r.board().output_writes(), writes + 1);
    }
    EXPECT_EQ(Q404_Read_One_DO(7), 0);
    EXPECT_EQ(Q404_Read_One_DO(12), 1);
    EXPECT_EQ(Q404_Read_One_DO(6), 1);
    // The board numbers its outputs without the gap, so bit 13 of the word 0x2041 appears here as
    // bit 12.
    EXPECT_EQ(r.board().outputs(), 0x1041) << "channels 0, 6 and 12 are on";
}

TEST(Q404Outputs, WriteAllIsOneMaskedWord) {
    Rig r("board=q404");
    Q404_Init();
    r.m().trace_io = true;
    Q404_Write_All_DO(-1);
    r.m().trace_io = false;
    ASSERT_EQ(r.m().trace.size(), 1u);
    EXPECT_EQ(r.m().trace[0].width, 2);
    // The mask clears bits 7, 14 and 15 of 0xFFFF, leaving 13 outputs.
    EXPECT_EQ(r.m().trace[0].value, 0x3F7Fu);
    EXPECT_EQ(Q404_Read_All_DO(), 0x3F7F);
    EXPECT_EQ(r.board().outputs(), 0x1FFF) << "all 13 outputs on";
    // The read-back is the shadow, whatever else reaches the port.
    hal_outw(0, 0);
    EXPECT_EQ(Q404_Read_All_DO(), 0x3F7F);
    EXPECT_EQ(Q404_Read_One_DO(12), 1);
}

TEST(Q403Inputs, FourteenLinesInOneWord) {
    Rig r("board=q403");
    EXPECT_EQ(Q403_Init(), 0);
    EXPECT_EQ(Q403_GetLibVersion(), 0x200);
    EXPECT_EQ(Q403_Read_All_DI(), 0x3FFF) << "lines 14 and 15 read high but are never answered";
    // Within the 14 lines, 0x3FFF without 0x2001 leaves 0x1FFE.
    r.board().set_inputs_on(0x2001);  // channels 0 and 13
    EXPECT_EQ(Q403_Read_All_DI(), 0x1FFE);
    EXPECT_EQ(Q403_Read_One_DI(13), 0);
    EXPECT_EQ(Q403_Read_One_DI(12), 1);
    EXPECT_EQ(Q403_Read_One_DI(0), 0);
    EXPECT_EQ(Q403_Read_One_DI(14), 0);
    EXPECT_EQ(Q403_Read_One_DI(15), 0);
    r.m().trace_io = true;
    Q403_Read_One_DI(3);
    r.m().trace_io = false;
    // Even a single channel is read by fetching the whole 16-bit word once.
    ASSERT_EQ(r.m().trace.size(), 1u);
    EXPECT_EQ(r.m().trace[0].width, 2);
}

}  // namespace
