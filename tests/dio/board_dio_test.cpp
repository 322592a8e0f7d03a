// The board DIO module against the board models: masks per board, the DO
// shadow, the one-channel bit rules and the DI reads through port 0; and the
// refusal of negative channels by every one-channel call of the DIO modules.
#include <gtest/gtest.h>

#include "hal/hal.h"
#include "lib/boards/dio/Q242.h"
#include "lib/boards/dio/Q403.h"
#include "lib/boards/dio/Q404.h"
#include "lib/boards/dio/Q405.h"
#include "tests/dio/dio_rig.h"

// The test binary is one program: one set of the module's state.
Q242_BOARD_STATE(0, 0);

namespace dio_test {
void set_masks(uint16_t di, uint16_t dout) {
    Q242_DI_Mask = di;
    Q242_DO_Mask = dout;
}
}  // namespace dio_test

using dio_test::Rig;
using dio_test::set_masks;

namespace {

struct BoardMasks {
    const char* board;
    uint16_t di, dout;
};

// The boards whose DI and DO are both at port 0, with their programs' masks.
const BoardMasks kPort0Boards[] = {
    {"q237", 0x1F, 0x1F}, {"q238", 0x1F, 0x1F}, {"q235", 0x0F, 0x0F},
    {"q236", 0x0F, 0x0F}, {"q242", 0x01, 0x03}, {"q406", 0x7F, 0x7F},
};

TEST(BoardDio, InitClearsTheShadowAndThePort) {
    Rig r("board=q406");
    set_masks(0x7F, 0x7F);
    Q242_Write_All_DO(0x55);
    ASSERT_EQ(r.board().outputs(), 0x55);
    uint64_t writes = r.board().output_writes();
    EXPECT_EQ(Q242_Init(), 0);
    EXPECT_EQ(Q242_Read_All_DO(), 0);
    EXPECT_EQ(r.board().latch(), 0);
    EXPECT_EQ(r.board().output_writes(), writes + 1);
    EXPECT_EQ(Q242_GetLibVersion(), 0x200);
}

TEST(BoardDio, WriteAllMasksThePortAndTheShadow) {
    struct Case {
        const char* board;
        uint16_t dout;
        int16_t value;
        uint16_t port;
    } cases[] = {
        {"q237", 0x1F, 0xFF, 0x1F},  // only the five lines switch; the read-back says the same
        {"q236", 0x0F, 0x5A, 0x0A}, {"q241", 0xFF, 0x1A5, 0xA5}, {"q242", 0x03, 0xFF, 0x03}, {"q405", 0x3F, -1, 0x3F},
    };
    for (const Case& k : cases) {
        Rig r(std::string("board=") + k.board);
        set_masks(0, k.dout);
        Q242_Init();
        // The port is written first, the shadow stored after it.
        int16_t shadow_at_write = -1;
        r.m().on_access = [&](const sim::TraceEntry& e) {
            if (e.kind == 'o' && e.addr == 0) shadow_at_write = Q242_iMem_DO;
        };
        r.m().trace_io = true;
        Q242_Write_All_DO(k.value);
        r.m().trace_io = false;
        r.m().on_access = nullptr;
        EXPECT_EQ(shadow_at_write, 0) << k.board;
        EXPECT_EQ(r.board().latch(), k.port) << k.board;
        EXPECT_EQ(Q242_Read_All_DO(), int16_t(k.port)) << k.board;
    }
}

TEST(BoardDio, WriteOneSetsAndClearsOneBitAndRewritesThePort) {
    Rig r("board=q241");
    set_masks(0, 0xFF);
    Q242_Init();
    Q242_Write_All_DO(0x81);
    Q242_Write_One_DO(2, 1);
    EXPECT_EQ(Q242_Read_All_DO(), 0x85);
    EXPECT_EQ(r.board().latch(), 0x85);
    Q242_Write_One_DO(2, 0);
    EXPECT_EQ(Q242_Read_All_DO(), 0x81) << "on then off leaves the shadow as it was";
    EXPECT_EQ(r.board().latch(), 0x81);

    // Any non-zero status sets; the bit number is the channel's low five bits.
    struct Case {
        int16_t channel, status;
        int16_t shadow;
    } cases[] = {
        {4, -3, 0x91}, {4, 0, 0x81}, {7, 0, 0x01}, {7, 0x100, 0x81},  // a status whose low byte is 0 still counts as on
        {34, 1, 0x85},                                                // 34 is bit 2
    };
    for (const Case& k : cases) {
        Q242_Write_One_DO(k.channel, k.status);
        EXPECT_EQ(Q242_Read_All_DO(), k.shadow) << "channel " << k.channel << " status " << k.status;
        EXPECT_EQ(r.board().latch(), uint16_t(k.shadow));
    }
}

TEST(BoardDio, ChannelsOutsideTheMaskChangeNothingButThePortIsRewritten) {
    Rig r("board=q237");
    set_masks(0x1F, 0x1F);
    Q242_Init();
    Q242_Write_All_DO(0x11);
    // Another writer (an analog driver) puts other bits on the port meanwhile.
    hal_outb(0, 0x0E);
    for (int16_t channel : {5, 7, 16, 20, 31}) {
        uint64_t writes = r.board().output_writes();
        Q242_Write_One_DO(channel, 1);
        EXPECT_EQ(Q242_Read_All_DO(), 0x11) << "channel " << channel;
        EXPECT_EQ(r.board().latch(), 0x11) << "channel " << channel << ": the port gets the shadow again";
        EXPECT_EQ(r.board().output_writes(), writes + 1);
    }
}

TEST(BoardDio, ReadBackAnswersTheShadowNotThePort) {
    Rig r("board=q236");
    set_masks(0x0F, 0x0F);
    Q242_Init();
    Q242_Write_All_DO(0x05);
    hal_outb(0, 0xFA);
    EXPECT_EQ(Q242_Read_All_DO(), 0x05);
    EXPECT_EQ(Q242_Read_One_DO(0), 1);
    EXPECT_EQ(Q242_Read_One_DO(1), 0);
    EXPECT_EQ(Q242_Read_One_DO(2), 1);
}

TEST(BoardDio, OneChannelReadsAnswerExactlyZeroOrOne) {
    Rig r("board=q241");
    set_masks(0xFF, 0xFF);
    Q242_Init();
    Q242_Write_All_DO(0xA5);
    struct Case {
        int16_t channel;
        int16_t bit;
    } cases[] = {
        {0, 1}, {1, 0}, {5, 1}, {7, 1}, {8, 0}, {16, 0}, {31, 0}, {32, 1}, {37, 1},
    };
    for (const Case& k : cases) EXPECT_EQ(Q242_Read_One_DO(k.channel), k.bit) << "channel " << k.channel;
}

TEST(OneChannelCalls, NegativeChannelReachesNoLine) {
    // Taken as its low five bits, -27 was line 5 and -32 line 0; -1 (bit 31) still rewrote the port.
    struct Outputs {
        int16_t (*init)();
        void (*write_all)(int16_t);
        void (*write_one)(int16_t, int16_t);
        int16_t (*read_all)();
        int16_t (*read_one)(int16_t);
    };
    const Outputs board_do{Q242_Init, Q242_Write_All_DO, Q242_Write_One_DO, Q242_Read_All_DO, Q242_Read_One_DO};
    const Outputs q404_do{Q404_Init, Q404_Write_All_DO, Q404_Write_One_DO, Q404_Read_All_DO, Q404_Read_One_DO};
    struct Case {
        const char* board;
        uint16_t di, dout;
        int16_t (*read_di)(int16_t);
        const Outputs* out;
    } cases[] = {
        {"q237", 0x1F, 0x1F, Q242_Read_One_DI, &board_do}, {"q406", 0x7F, 0x7F, Q242_Read_One_DI, &board_do},
        {"q242", 0x01, 0x03, Q242_Read_One_DI, &board_do}, {"q241", 0x00, 0xFF, nullptr, &board_do},
        {"q405", 0x0F, 0x3F, Q405_Read_One_DI, &board_do}, {"q401", 0x3F, 0x7F, Q405_Read_One_DI, &board_do},
        {"q404", 0x00, 0x00, nullptr, &q404_do},           {"q403", 0x00, 0x00, Q403_Read_One_DI, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.board);
        Rig r(std::string("board=") + k.board);
        set_masks(k.di, k.dout);
        if (k.out) k.out->init();
        for (int16_t ch : {-1, -17, -27, -31, -32, -32768}) {
            // Nothing switched on: every DI line reads high, so a line reached by mistake answers 1.
            if (k.read_di) {
                EXPECT_EQ(k.read_di(ch), 0) << "channel " << ch;
            }
            if (!k.out) continue;
            const Outputs& o = *k.out;
            // All outputs off and status 1, then all on and status 0: any line reached would move.
            for (int16_t start : {0, -1}) {
                o.write_all(start);
                int16_t shadow = o.read_all();
                uint16_t latch = r.board().latch();
                uint64_t writes = r.board().output_writes();
                o.write_one(ch, start == 0 ? 1 : 0);
                EXPECT_EQ(o.read_all(), shadow) << "channel " << ch << " from " << start;
                EXPECT_EQ(r.board().latch(), latch) << "channel " << ch << " from " << start;
                EXPECT_EQ(r.board().output_writes(), writes) << "channel " << ch << ": no port write";
                EXPECT_EQ(o.read_one(ch), 0) << "channel " << ch << " from " << start;
            }
        }
    }
}

TEST(BoardDio, DiReadsTheLinesThroughTheMaskOnEveryCall) {
    for (const BoardMasks& b : kPort0Boards) {
        Rig r(std::string("board=") + b.board);
        set_masks(b.di, b.dout);
        Q242_Init();
        // Nothing switched on: every line reads high (off).
        EXPECT_EQ(Q242_Read_All_DI(), int16_t(b.di)) << b.board;
        r.board().set_inputs_on(0x01);
        EXPECT_EQ(Q242_Read_All_DI(), int16_t(b.di & ~1)) << b.board << ": read again, not cached";
        EXPECT_EQ(Q242_Read_One_DI(0), 0) << b.board << ": an input switched on reads 0";
        if (b.di > 1) {
            EXPECT_EQ(Q242_Read_One_DI(1), 1) << b.board;
        }
        // The line above the mask is there on the port but never reaches the caller.
        int top = 0;
        while (b.di >> (top + 1)) ++top;
        EXPECT_EQ(Q242_Read_One_DI(int16_t(top + 1)), 0) << b.board;
        EXPECT_EQ(Q242_Read_One_DI(int16_t(top + 17)), 0) << b.board;
    }
}

TEST(BoardDio, DiIsAByteRead) {
    Rig r("board=q406");
    set_masks(0x7F, 0x7F);
    r.m().trace_io = true;
    Q242_Read_All_DI();
    Q242_Write_All_DO(3);
    r.m().trace_io = false;
    ASSERT_EQ(r.m().trace.size(), 2u);
    EXPECT_EQ(r.m().trace[0].kind, 'i');
    EXPECT_EQ(r.m().trace[0].addr, 0u);
    EXPECT_EQ(r.m().trace[0].width, 1);
    EXPECT_EQ(r.m().trace[1].kind, 'o');
    EXPECT_EQ(r.m().trace[1].width, 1);
}

TEST(BoardDio, LoopbackPlugTurnsEachOutputIntoItsInput) {
    Rig r("board=q237,dio-loop=0x1B");  // the wire of line 2 is missing
    set_masks(0x1F, 0x1F);
    Q242_Init();
    for (int k = 0; k < 5; ++k) {
        Q242_Write_All_DO(int16_t(1 << k));
        uint16_t seen = uint16_t(~Q242_Read_All_DI() & 0x1F);
        EXPECT_EQ(seen, k == 2 ? 0 : 1 << k) << "line " << k;
    }
}

}  // namespace
