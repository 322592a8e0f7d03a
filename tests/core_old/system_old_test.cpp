// The older core build of the older encoder programs: InitLib leaves the
// clock outputs on, CheckCpuSpeed has no poll limits and a shorter type table.
#include <gtest/gtest.h>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "sim/host/controller.h"
#include "sim/processor/cpu_control.h"
#include "tests/support/library_reset.h"

using namespace sim;

namespace {

void reset_constants() { kelm_test::reset_library_modules(); }

class OldSystemTest : public ::testing::Test {
protected:
    // Reset both before and after each test, since InitLib and CheckCpuSpeed leave their results
    // in library globals that later tests would see.
    void SetUp() override { reset_constants(); }
    void TearDown() override { reset_constants(); }
};

TEST_F(OldSystemTest, InitLibLeavesTheClockOutputsAlone) {
    auto c = make_test_controller("clock=80");
    hal_outw(0xFFF0, 0x0001);
    InitLib();
    EXPECT_EQ(c->cpu->power_register(), 0x0001);
    EXPECT_EQ(_CpuSpeed, 80);
    // The expected figures scale with the clock: 80,000,000 / 4000 = 20000 here and 80,000,000 /
    // 16 = 5000000 below.
    EXPECT_EQ(Unit_ms, 20000);
    EXPECT_EQ(__BaudDiv__, 5000000u);
    EXPECT_EQ(InitLibPending, 0);
}

TEST_F(OldSystemTest, TypeByteTable) {
    auto c = make_test_controller("clock=40");
    const FarPtr rom = __OsType__;
    // Points the type byte at memory the loop can write, so that all 256 values can be tried.
    __OsType__ = MK_FP(0x5000, 0x0015);
    for (int t = 0; t < 256; ++t) {
        SCOPED_TRACE(t);
        reset_constants();
        // A marker value: if it is still there after the call, CheckCpuSpeed did not write the
        // port variable.
        STD_PORT = 0x1234;
        hal_pokeb(__OsType__, uint8_t(t));
        CheckCpuSpeed();
        bool slow = t == 0x10 || t == 0x40;
        bool at80 = slow || t == 0x12 || t == 0x15 || t == 0x30 || t == 0x32 || t == 0x33 || t == 0x42 || t == 0x50;
        EXPECT_EQ(STD_PORT, at80 ? 0xFF82 : 0x1234);
        EXPECT_EQ(_CpuSpeed, slow ? 20 : 40);
        EXPECT_EQ(Unit_ms, slow ? 5069 : 10000);
        EXPECT_EQ(__BaudDiv__, slow ? 1267200u : 2500000u);
    }
    // The pointer is a global, so it must not keep the test's address.
    __OsType__ = rom;
}

}  // namespace
