// Version 0x0202 of the board DIO module (the build Q242DEMO links): the
// all-channel write keeps the value unmasked in the shadow, the port still
// gets it masked; the one-channel write masks as version 0x200 does.
#include <gtest/gtest.h>

#include "lib/boards/dio/Q242.h"
#include "sim/boards/dio_board.h"
#include "sim/host/controller.h"

Q242_BOARD_STATE(0x01, 0x03);  // the Q242 board's masks

namespace {

struct Rig {
    Rig() : c(sim::make_test_controller("board=q242")) {}
    sim::DioBoard& board() { return *c->dio; }
    std::unique_ptr<sim::Controller> c;
};

TEST(BoardDio0202, WriteAllKeepsTheValueUnmasked) {
    Rig r;
    EXPECT_EQ(Q242_GetLibVersion(), 0x0202);
    EXPECT_EQ(Q242_Init(), 0);
    struct Case {
        int16_t value;
        uint16_t port;
    } cases[] = {{0xFF, 0x03}, {0x06, 0x02}, {-32768, 0x00}, {-1, 0x03}};
    // This build stores the shadow first and writes the port after it.
    int16_t shadow_at_write = 0;
    r.c->m().on_access = [&](const sim::TraceEntry& e) {
        if (e.kind == 'o' && e.addr == 0) shadow_at_write = Q242_iMem_DO;
    };
    r.c->m().trace_io = true;
    for (const Case& k : cases) {
        Q242_Write_All_DO(k.value);
        EXPECT_EQ(shadow_at_write, k.value) << "value " << k.value;
        EXPECT_EQ(r.board().latch(), k.port) << "value " << k.value;
        EXPECT_EQ(Q242_Read_All_DO(), k.value);
    }
    r.c->m().trace_io = false;
    r.c->m().on_access = nullptr;
}

TEST(BoardDio0202, OneChannelReadsOfAShadowWithBit15) {
    Rig r;
    Q242_Init();
    Q242_Write_All_DO(int16_t(0x8001));
    // Bits 16 to 31 shift the sign bit down; every answer is exactly 0 or 1.
    // A negative channel is refused, not taken as its low five bits (-1 was bit 31, -17 bit 15).
    struct Case {
        int16_t channel, bit;
    } cases[] = {{0, 1}, {1, 0}, {15, 1}, {16, 1}, {31, 1}, {14, 0}, {-1, 0}, {-17, 0}, {-32, 0}};
    for (const Case& k : cases) EXPECT_EQ(Q242_Read_One_DO(k.channel), k.bit) << "channel " << k.channel;
}

TEST(BoardDio0202, WriteOneMasksTheShadow) {
    Rig r;
    Q242_Init();
    Q242_Write_All_DO(0xF0);
    EXPECT_EQ(Q242_Read_All_DO(), 0xF0);
    Q242_Write_One_DO(0, 1);
    EXPECT_EQ(Q242_Read_All_DO(), 0x01) << "the one-channel write masks what was there";
    EXPECT_EQ(r.board().latch(), 0x01);
    EXPECT_EQ(r.board().outputs(), 0x01);
}

TEST(BoardDio0202, TheSingleInput) {
    Rig r;
    EXPECT_EQ(Q242_Read_All_DI(), 1);
    r.board().set_inputs_on(1);
    EXPECT_EQ(Q242_Read_All_DI(), 0);
    EXPECT_EQ(Q242_Read_One_DI(0), 0);
}

}  // namespace
