// The latch demos' handler module in this process: install and restore of
// the three index-line vectors and masks, and the handlers' captures.
#include "demos/encoder/latch_isr.h"

#include <string>

#include "lib/core/system.h"
#include "sim/host/console.h"
#include "sim/processor/pic.h"
#include "tests/encoder/encoder_rig.h"

// The program's main module (its main run here as a function) and its handler module.
#define main Q962LatchMain
#include "demos/encoder/Q962LATCH.cpp"
#undef main
#include "demos/encoder/Q962LATISR.cpp"

namespace {

class LatchHandlers : public encrig::Rig {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            LatchCount[i] = 0;
            SavedLatchVector[i] = FarPtr();
        }
        open("board=q962");
        Q962_Init();
    }
    FarPtr vec(uint8_t n) { return c->m().vector(n); }
};

TEST_F(LatchHandlers, InstallAndRestorePutEveryVectorAndMaskBack) {
    const uint8_t vectors[3] = {0x0C, 0x0D, 0x10};
    FarPtr before[3] = {vec(0x0C), vec(0x0D), vec(0x10)};
    uint16_t mask = hal_inw(0xFF28);
    ASSERT_EQ(mask & 0x0130, 0x0130) << "the OS leaves the lines masked";
    InstallLatchIsr_1();
    InstallLatchIsr_2();
    InstallLatchIsr_3();
    EXPECT_EQ(hal_inw(0xFF28) & 0x0130, 0);
    EXPECT_EQ(vec(0x0C), hal_isr_address(LatchIsr_1));
    EXPECT_EQ(vec(0x10), hal_isr_address(LatchIsr_3));
    RestoreLatchIsr_1();
    RestoreLatchIsr_2();
    RestoreLatchIsr_3();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vec(vectors[i]), before[i]) << "vector " << int(vectors[i]);
    EXPECT_EQ(hal_inw(0xFF28), mask);
}

TEST_F(LatchHandlers, RestoreWithoutInstallTouchesNothing) {
    FarPtr before = vec(0x0D);
    hal_outw(0xFF28, uint16_t(hal_inw(0xFF28) & ~0x0020));
    RestoreLatchIsr_2();
    EXPECT_EQ(vec(0x0D), before);
    EXPECT_EQ(hal_inw(0xFF28) & 0x0020, 0) << "mask left as it was";
}

// A pulse on INT0 as the first word of its vector is written: on the way in (the line left open by
// an earlier owner) and on the way out.
TEST_F(LatchHandlers, IndexPulseWhileTheVectorIsWrittenFindsNoHalfWrittenVector) {
    for (bool way_out : {false, true}) {
        SCOPED_TRACE(way_out ? "restore" : "install");
        SetUp();
        Q962_SetMode(1, 3);
        turn(1, 3);
        FarPtr before = vec(0x0C);
        if (way_out)
            InstallLatchIsr_1();
        else
            hal_outw(0xFF28, uint16_t(hal_inw(0xFF28) & ~0x0010));
        bool pulse = true;
        c->m().trace_mem = true;
        c->m().on_access = [&](const sim::TraceEntry& e) {
            if (pulse && e.kind == 'w' && e.addr == 0x0C * 4) {
                pulse = false;
                index(1, true);
            }
        };
        EXPECT_NO_THROW(way_out ? RestoreLatchIsr_1() : InstallLatchIsr_1());
        c->m().on_access = nullptr;
        hal_inb(0x10);
        EXPECT_EQ(vec(0x0C), way_out ? before : hal_isr_address(LatchIsr_1));
        EXPECT_EQ(hal_inw(0xFF28) & 0x0010, way_out ? 0x0010 : 0);
        EXPECT_EQ(LatchCount[0], way_out ? 0 : 3) << "a pulse held back by the mask is taken by our handler";
        EXPECT_EQ(c->pic->in_service(), 0);
    }
}

TEST_F(LatchHandlers, IndexInterruptCapturesTheAxisCount) {
    Q962_SetMode(2, 3);
    InstallLatchIsr_2();
    turn(2, 7);
    index(2, true);  // the handler runs at the next hal call with interrupts on
    hal_inb(0x10);
    index(2, false);
    turn(2, 5);
    hal_inb(0x10);
    EXPECT_EQ(LatchCount[1], 7);
    EXPECT_EQ(LatchCount[0], 0);
    EXPECT_EQ(c->pic->in_service(), 0) << "each handler ends its interrupt";
    index(2, true);
    hal_inb(0x10);
    EXPECT_EQ(LatchCount[1], 12);
    RestoreLatchIsr_2();
}

TEST_F(LatchHandlers, MainLoopShowsNoCountTornByAnIndexInterrupt) {
    // Axis 1 steps from 0 to -1 and its index pulses just after the main loop latched the count
    // and read byte 0 (0x00); the handler latches again before bytes 1 and 2 are read.
    c = sim::make_test_controller("board=q962,key-delay=250", "030303x");
    kelm_test::reset_library_modules();
    board = c->encoder;
    bool armed = true;
    c->m().trace_io = true;
    c->m().on_access = [&](const sim::TraceEntry& e) {
        if (armed && e.kind == 'i' && e.addr == 0x02 && c->m().interrupt_depth() == 0 &&
            (c->pic->mask() & 0x0010) == 0) {
            armed = false;
            turn(1, -1);
            index(1, true);
        }
    };
    try {
        Q962LatchMain(0, nullptr);
    } catch (const sim::MachineStopped&) {
    }
    c->m().on_access = nullptr;
    const std::string& out = sim::script_console(*c).output;
    EXPECT_FALSE(armed);
    EXPECT_EQ(out.find("enc1=ffffff00"), std::string::npos) << out;
    EXPECT_NE(out.find("(mode1=a/b,enc1=0) "), std::string::npos) << out;
    EXPECT_NE(out.find("(Latch1=ffffffff,"), std::string::npos) << out;
}

}  // namespace
