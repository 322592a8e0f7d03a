// The tick-hook module on the OS's 1 ms timer: vectors 9 and 0x1C taken over
// and given back, stop-watches, count-downs and the re-entry guard.
#include "lib/core/usertimer.h"

#include <gtest/gtest.h>

#include "hal/hal.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "tests/support/library_reset.h"
#include "tests/support/machine_run.h"

using namespace sim;

namespace {

// A vector is a four-byte far pointer in the table at address 0, so its number times 4 is its
// place: vector 9 lies at 0x24 and 0x1C at 0x70.
FarPtr vec(uint8_t n) { return FarPtr::from_raw(Machine::current()->raw_read32(uint32_t(n) * 4)); }

int g_calls = 0;
// g_depth counts the slow_call runs now active and g_max_depth keeps the highest value seen; a
// nested run would take it to 2.
int g_depth = 0, g_max_depth = 0;
void count_call() { ++g_calls; }
// Adds 100 where count_call adds 1, so the total tells which of the two functions ran.
void other_call() { g_calls += 100; }
// Takes 3.5 ms of virtual time, with interrupts enabled as the hook leaves them.
void slow_call() {
    ++g_calls;
    g_max_depth = std::max(g_max_depth, ++g_depth);
    // The span covers three more 1 ms ticks, so ticks do arrive while the function is still
    // running. The loop ends only because virtual time moves on during the simulated accesses; the
    // value read is dropped.
    Time end = Machine::current()->now() + 3500 * kUs;
    while (Machine::current()->now() < end) hal_inw(0xFF28);
    --g_depth;
}

class UserTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller();
        // Each test starts from the program image's values.
        kelm_test::reset_library_modules();
        // These are globals shared by all tests in the binary, so each test has to start them from
        // 0.
        g_calls = g_depth = g_max_depth = 0;
    }
    // Runs before the fixture, and with it the controller, is destroyed, so the vectors go back
    // while the machine still exists. A test that has already restored them loses nothing, as a
    // second restore does nothing.
    void TearDown() override { RestoreUserTimer(); }

    // Runs until n more OS ticks have passed; answers the OS's count.
    uint32_t ticks(uint32_t n) {
        // Only differences from this start value are used, and being unsigned they stay right if
        // the OS's count wraps.
        uint32_t s = c->os->ticks();
        // The last argument bounds the wait in virtual time: 100 ms for each tick plus one second,
        // so 51 s for 500 ticks.
        kelm_test::run_until([&] { return c->os->ticks() - s >= n; }, Time(n) * 100 * kMs + kSec);
        return c->os->ticks() - s;
    }
    void next_tick() { ticks(1); }
    std::unique_ptr<Controller> c;
};

TEST_F(UserTimerTest, StopWatchIndexOutsideZeroToSevenIsRefused) {
    uint32_t v = 0xDEADBEEF;
    for (int k : {8, -1, 100, -32768}) {
        EXPECT_EQ(StartStopWatch(k), -15) << k;
        EXPECT_EQ(GetStopWatch(k, &v), -15) << k;
    }
    EXPECT_EQ(v, 0xDEADBEEFu) << "nothing copied";
    EXPECT_EQ(UserTimerState.StopWatchRunning, 0) << "no watch started";
    EXPECT_EQ(StartStopWatch(7), 0);
    // Watch 7 is the last valid index and its running bit is 1 << 7 = 0x80.
    EXPECT_EQ(UserTimerState.StopWatchRunning, 0x80);
}

TEST_F(UserTimerTest, InstallTwiceAndOneRestoreGivesTheOriginalVectorsBack) {
    FarPtr v9 = vec(9), v1c = vec(0x1C);
    EXPECT_EQ(InstallUserTimer(), 0);
    FarPtr h9 = vec(9), h1c = vec(0x1C);
    EXPECT_EQ(h9, hal_isr_address(TickHookIsr));
    EXPECT_EQ(h1c, hal_isr_address(TickHook2Isr));
    EXPECT_EQ(InstallUserTimer(), 1);
    EXPECT_EQ(vec(9), h9) << "second install changes nothing";
    EXPECT_EQ(UserTimerState.OldVect9, v9) << "and does not save our own handler as the old one";
    EXPECT_EQ(RestoreUserTimer(), 0);
    EXPECT_EQ(vec(9), v9);
    EXPECT_EQ(vec(0x1C), v1c);
    EXPECT_EQ(UserTimerState.bInstalled, 0);
    // Restore without install does nothing.
    hal_poked(MK_FP(0, 9 * 4), 0x12345678);
    EXPECT_EQ(RestoreUserTimer(), 0);
    EXPECT_EQ(vec(9).raw(), 0x12345678u);
    // The made-up pointer must not stay in the table, and TearDown would not replace it, because
    // nothing is installed at this point.
    hal_poked(MK_FP(0, 9 * 4), v9.raw());
}

TEST_F(UserTimerTest, InstallClearsOnlyTheTickCountAndASecondInstallNothing) {
    UserTimerState.lTickCount = 1234;
    UserTimerState.lStopWatch[3] = 50;
    UserTimerState.StopWatchRunning = 1 << 3;
    UserTimerState.lCountDown[2] = 70;
    ASSERT_EQ(InstallUserTimer(), 0);
    // A tick may already have come in as the flag was restored.
    uint32_t tc = UserTimerState.lTickCount;
    EXPECT_LE(tc, 1u);
    EXPECT_EQ(UserTimerState.lStopWatch[3], 50 + tc) << "the stop-watch keeps its count";
    EXPECT_EQ(UserTimerState.StopWatchRunning, 1 << 3) << "and runs on";
    EXPECT_EQ(UserTimerState.lCountDown[2], 70 - tc);
    ticks(10);
    tc = UserTimerState.lTickCount;
    ASSERT_GE(tc, 10u);
    EXPECT_EQ(InstallUserTimer(), 1);
    EXPECT_GE(UserTimerState.lTickCount, tc) << "a second install starts no new count";
    // The watch stood at 50 when the tick count was cleared and both have moved together since:
    // after 12 ticks they read 62 and 12.
    EXPECT_EQ(UserTimerState.lStopWatch[3], 50 + UserTimerState.lTickCount);
}

TEST_F(UserTimerTest, VectorsAreWrittenWithInterruptsDisabled) {
    Machine& m = c->m();
    m.trace_mem = true;
    InstallUserTimer();
    RestoreUserTimer();
    m.trace_mem = false;
    int writes = 0;
    for (const TraceEntry& e : m.trace)
        if (e.kind == 'w' && ((e.addr >= 0x24 && e.addr < 0x28) || (e.addr >= 0x70 && e.addr < 0x74))) {
            ++writes;
            EXPECT_FALSE(e.iflag) << std::hex << e.addr;
        }
    // Two vectors of four bytes, written once by the install and once by the restore, with one
    // trace entry for each byte: 2 * 4 * 2 = 16.
    EXPECT_EQ(writes, 16);
    EXPECT_TRUE(m.iflag()) << "flag restored";
}

TEST_F(UserTimerTest, StopWatchCountsTicksAndCountDownsStopAtZero) {
    InstallUserTimerFunction(count_call);
    UserTimerState.lCountDown[3] = 200;
    UserTimerState.lStopWatch[1] = 77;  // never started: never counts
    ASSERT_EQ(InstallUserTimer(), 0);
    // Waiting for a tick first puts the start of the watch just after one, with nearly a whole
    // period before the next. That is what allows an exact 500 below.
    next_tick();
    ASSERT_EQ(StartStopWatch(0), 0);
    uint32_t tc = UserTimerState.lTickCount;
    EXPECT_EQ(ticks(500), 500u);
    uint32_t v = 0;
    ASSERT_EQ(GetStopWatch(0, &v), 0);
    EXPECT_EQ(v, 500u);
    ASSERT_EQ(GetStopWatch(1, &v), 0);
    EXPECT_EQ(v, 77u);
    ASSERT_EQ(GetStopWatch(2, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(UserTimerState.lTickCount - tc, 500u);
    EXPECT_EQ(UserTimerState.lCountDown[3], 0u);
    // Count-down 4 was 0 from the start and must stay there through 500 ticks instead of wrapping
    // to 0xFFFFFFFF.
    EXPECT_EQ(UserTimerState.lCountDown[4], 0u);
    EXPECT_GE(g_calls, 500);
    // Starting again restarts from 0.
    ASSERT_EQ(StartStopWatch(0), 0);
    ticks(3);
    GetStopWatch(0, &v);
    EXPECT_EQ(v, 3u);
    // Given back: nothing counts any more, the function stays set.
    RestoreUserTimer();
    ticks(10);
    GetStopWatch(0, &v);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(UserTimerState.UserFunction, count_call);
}

TEST_F(UserTimerTest, StopWatchCarriesIntoTheHighWord) {
    UserTimerState.lStopWatch[5] = 0xFFFFFFFF;
    // The running bit is set by hand because StartStopWatch would put the count back to 0.
    UserTimerState.StopWatchRunning = 1 << 5;
    UserTimerState.lCountDown[0] = 0x00010000;
    // Called directly with no vectors installed, so exactly one step is made: 0xFFFFFFFF carries
    // over to 0, and 0x00010000 borrows from its high word to give 0x0000FFFF.
    TimerTick();
    EXPECT_EQ(UserTimerState.lStopWatch[5], 0u);
    EXPECT_EQ(UserTimerState.lCountDown[0], 0x0000FFFFu);
}

TEST_F(UserTimerTest, NullFunctionKeepsThePreviousOne) {
    InstallUserTimerFunction(other_call);
    InstallUserTimerFunction(nullptr);
    InstallUserTimer();
    ticks(1);
    EXPECT_GE(g_calls, 100);
    EXPECT_EQ(g_calls % 100, 0);
}

TEST_F(UserTimerTest, UserFunctionLongerThanATickLosesTicks) {
    InstallUserTimerFunction(slow_call);
    InstallUserTimer();
    next_tick();
    uint32_t tc = UserTimerState.lTickCount;
    uint32_t os_ticks = ticks(40);
    uint32_t counted = UserTimerState.lTickCount - tc;
    EXPECT_EQ(os_ticks, 40u) << "the OS's own counter keeps every tick";
    // A call begun on one tick ends 3.5 ms later, so the next one counted is the fourth after it:
    // 40 ticks give about 10, and the limits leave room at both ends.
    EXPECT_LT(counted, 15u);
    EXPECT_GE(counted, 8u);
    EXPECT_EQ(g_max_depth, 1) << "the guard keeps the function from running nested";
    EXPECT_EQ(UserTimerState.bBusy, 0);
}

TEST_F(UserTimerTest, SecondHookRunsOnEveryInterrupt1C) {
    UserTimerState.SecondHook = count_call;
    InstallUserTimer();
    next_tick();
    int before = g_calls;
    ticks(20);
    EXPECT_EQ(g_calls - before, 20);
}

}  // namespace
