// Start-up constants, the clock outputs, Delay on the processor timers,
// the millisecond counter and DelayMs, and LongDiv.
#include "lib/core/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/processor/cpu_control.h"
#include "sim/processor/timers.h"
#include "tests/support/library_reset.h"

using namespace sim;

namespace {

// The constants the library should hold for one processor clock: the baud divider base, then timer
// counts and poll limits in three steps, each about a tenth of the one before.
struct Row {
    int16_t mhz;
    uint32_t baud_div;
    uint16_t unit[3];
    uint16_t polls[3];
};
// The timer counts at a quarter of the clock, so 40 MHz needs 10000 counts for a millisecond, and
// the baud base is the clock over 16: 40000000 / 16 = 2500000.
constexpr Row k40{40, 2500000, {10000, 1000, 100}, {1000, 100, 10}};
constexpr Row k80{80, 5000000, {20000, 2000, 200}, {2500, 250, 25}};
// The nominal 20 MHz row stands for 20275200 Hz: 1267200 * 16 gives that clock, and a quarter of
// it is 5068.8 counts per millisecond, rounded to 5069.
constexpr Row k20{20, 1267200, {5069, 507, 50}, {500, 50, 5}};

// The program image's values: every test starts from them.
void reset_constants() { kelm_test::reset_library_modules(); }

// Formats the library's live variables. The format string must stay identical to the one in
// row_text, since the tests compare the two texts and a mismatch then prints the whole row.
std::string row_of() {
    char s[160];
    std::snprintf(s, sizeof s, "%d MHz, div %u, units %u/%u/%u, polls %u/%u/%u", _CpuSpeed, __BaudDiv__, Unit_ms,
                  Unit_ms1, Unit_ms2, DelayCnt_ms, DelayCnt_ms1, DelayCnt_ms2);
    return s;
}
std::string row_text(const Row& r) {
    char s[160];
    std::snprintf(s, sizeof s, "%d MHz, div %u, units %u/%u/%u, polls %u/%u/%u", r.mhz, r.baud_div, r.unit[0],
                  r.unit[1], r.unit[2], r.polls[0], r.polls[1], r.polls[2]);
    return s;
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override { reset_constants(); }
    // The constants are globals of the library, not of the controller, so they are also reset
    // afterwards to keep them from leaking into other tests in the same process.
    void TearDown() override { reset_constants(); }
    void boot(const std::string& desc = "") { c = make_test_controller(desc); }
    Machine& m() { return c->m(); }
    std::unique_ptr<Controller> c;
};

// The ident word chooses between 40 and 80 MHz (0x85D9 gives 80, its neighbour 0x85D8 does not),
// and then the type byte may override that with the 20 MHz row. Type 0x99 is unknown and leaves
// STD_PORT as it was.
TEST_F(SystemTest, CheckCpuSpeedPicksTheClockRow) {
    struct Case {
        const char* desc;
        const Row* row;
        uint16_t std_port;
    } cases[] = {
        {"clock=40,ident=0x0000,type=0x21", &k40, 0xFF12}, {"clock=80,ident=0x85D9,type=0x21", &k80, 0xFF12},
        {"clock=80,ident=0x85D9,type=0x40", &k20, 0xFF82},  // the type byte comes second
        {"clock=20,ident=0x0000,type=0x10", &k20, 0xFF82}, {"clock=40,ident=0x85D8,type=0x30", &k40, 0xFF82},
        {"clock=80,ident=0x85D9,type=0x99", &k80, 0xFF12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.desc);
        reset_constants();
        boot(k.desc);
        CheckCpuSpeed();
        EXPECT_EQ(row_of(), row_text(*k.row));
        EXPECT_EQ(STD_PORT, k.std_port);
        EXPECT_EQ(bNeedSetSpeed, 0);
    }
}

TEST_F(SystemTest, AFreshProgramOnA40MHzMachineDoesNotKeepTheConstantsOfAnEarlierOne) {
    boot("clock=80,ident=0x85D9");
    InitLib();
    ASSERT_EQ(row_of(), row_text(k80));
    // The next machine's program starts from its image's values, so InitLib finds 40 MHz.
    reset_constants();
    boot("clock=40,ident=0x0000");
    // The reset must bring this flag back to 1 as well. Were it still 0 from the first machine,
    // InitLib would skip the speed check and keep the 80 MHz constants.
    EXPECT_EQ(InitLibPending, 1);
    InitLib();
    EXPECT_EQ(row_of(), row_text(k40));
    EXPECT_EQ(InitLibPending, 0);
}

TEST_F(SystemTest, CheckCpuSpeedTypeByteTable) {
    boot("clock=40");
    // The type byte is read through __OsType__: point it at a RAM byte we can change.
    const FarPtr rom = __OsType__;
    __OsType__ = MK_FP(0x5000, 0x0015);
    for (int t = 0; t < 256; ++t) {
        SCOPED_TRACE(t);
        reset_constants();
        // Set after the reset and before the check, so a type that does not select a port is told
        // apart from one that selects the default.
        STD_PORT = 0x1234;  // shows "unchanged"
        hal_pokeb(__OsType__, uint8_t(t));
        CheckCpuSpeed();
        uint16_t want = 0x1234;
        const Row* row = &k40;
        switch (t) {
            case 0x10:
            // Types 0x10 and 0x40 are the two values that change the clock row; all others keep
            // the 40 MHz row found from the ident word.
            case 0x40:
                row = &k20;
                want = 0xFF82;
                break;
            case 0x12:
            case 0x15:
            case 0x30:
            case 0x31:
            case 0x32:
            case 0x33:
            case 0x42:
            case 0x50:
            case 0x60:
                want = 0xFF82;
                break;
            case 0x21:
            case 0x22:
            case 0x24:
            case 0x25:
            case 0x26:
                want = 0xFF12;
                break;
        }
        EXPECT_EQ(STD_PORT, want);
        EXPECT_EQ(row_of(), row_text(*row));
    }
    __OsType__ = rom;
}

TEST_F(SystemTest, InitLibSwitchesClockOutputsOffAndChecksTheSpeedOnce) {
    boot("clock=80,type=0x21");
    hal_outw(0xFFF0, 0x0003);  // a clock divisor that must survive
    m().trace_io = true;
    InitLib();
    // Bits 0x0100 and 0x0400 switch the two clock outputs off, and the divisor bits 0x0003 are
    // kept, which makes 0x0503.
    EXPECT_EQ(c->cpu->power_register(), 0x0503);
    EXPECT_EQ(_CpuSpeed, 80);
    EXPECT_EQ(InitLibPending, 0);

    // Counts reads of the ident register at 0xFFF4, which serves as the count of CheckCpuSpeed
    // runs. The trace stays on across both InitLib calls, so the total must remain 1.
    auto reads_of_ident = [&] {
        int n = 0;
        for (const TraceEntry& e : m().trace) n += e.kind == 'i' && e.addr == 0xFFF4;
        return n;
    };
    EXPECT_EQ(reads_of_ident(), 1);
    hal_outw(0xFFF0, 0x0003);
    // A marker value that a second speed check would overwrite with 80.
    _CpuSpeed = 1;
    InitLib();
    EXPECT_EQ(reads_of_ident(), 1) << "no second CheckCpuSpeed";
    EXPECT_EQ(_CpuSpeed, 1);
    EXPECT_EQ(c->cpu->power_register(), 0x0503) << "but the outputs go off again";
}

// A set bit means the output is off. From 0x8507, enabling A clears 0x0100, enabling B clears
// 0x0400, and the disable call sets both again; the remaining bits, 0x8007, stay throughout.
TEST_F(SystemTest, ClockOutputsChangeOnlyTheirBit) {
    boot();
    hal_outw(0xFFF0, 0x8507);
    EnableCpuClockA();
    EXPECT_EQ(c->cpu->power_register(), 0x8407);
    EnableCpuClockB();
    EXPECT_EQ(c->cpu->power_register(), 0x8007);
    DisableCpuClockAB();
    EXPECT_EQ(c->cpu->power_register(), 0x8507);
}

// Zero selects timer 0 at 0xFF50, and any other value, negative ones included, selects timer 1 at
// 0xFF58. The return value is the normalised timer number, not the argument.
TEST_F(SystemTest, SetDelayTimerSelectsTimer) {
    EXPECT_EQ(SetDelayTimer(5), 1);
    EXPECT_EQ(DelayTimerPort, 0xFF58);
    EXPECT_EQ(SetDelayTimer(0), 0);
    EXPECT_EQ(DelayTimerPort, 0xFF50);
    EXPECT_EQ(SetDelayTimer(-1), 1);
    EXPECT_EQ(DelayTimerPort, 0xFF58);
}

// Delay's register sequence and its length on one timer of one machine.
void check_delay(Controller& c, int timer) {
    Machine& m = c.m();
    InitLib();
    SetDelayTimer(timer);
    uint16_t p = timer ? 0xFF58 : 0xFF50;
    m.trace.clear();
    m.trace_io = true;
    Time start = m.now();
    Delay(10);
    Time took = m.now() - start;
    m.trace_io = false;

    EXPECT_GE(took, 10 * kMs);
    // The allowance of 20 microseconds covers all ten periods together, so the overhead of
    // restarting the timer must stay below about 2 microseconds each.
    EXPECT_LT(took, 10 * kMs + 20 * kUs);
    const std::vector<TraceEntry>& t = m.trace;
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0].kind, 'o');
    EXPECT_EQ(t[0].addr, p);
    // The count is cleared and the limit loaded before the timer is started, so the first period
    // runs its full length.
    EXPECT_EQ(t[0].value, 0u);
    EXPECT_EQ(t[1].kind, 'o');
    EXPECT_EQ(t[1].addr, p + 2u);
    EXPECT_EQ(t[1].value, Unit_ms);
    int periods = 0;
    for (size_t i = 2; i < t.size(); ++i) {
        EXPECT_EQ(t[i].addr, p + 6u) << "only the control register after set-up";
        // Each write to the control register starts one period; the reads between them are polls.
        if (t[i].kind == 'o') {
            EXPECT_EQ(t[i].value, 0xC001u);
            ++periods;
            // The first start follows the set-up write. Every later one must follow a poll that
            // saw flag 0x20, which proves that the timer ended the period and not the poll limit.
            EXPECT_TRUE(t[i - 1].kind == 'o' || (t[i - 1].value & 0x20)) << "a period ends on the max-count flag";
        }
    }
    EXPECT_TRUE(t.back().value & 0x20);
    EXPECT_EQ(periods, 10);
    EXPECT_EQ(c.timers->control(timer) & Timers::kEnable, Timers::kEnable) << "left running";
}

TEST_F(SystemTest, DelayCountsMillisecondsOnTheSelectedTimer) {
    for (const char* desc : {"clock=40", "clock=80"})
        for (int timer : {0, 1}) {
            SCOPED_TRACE(std::string(desc) + " timer " + std::to_string(timer));
            reset_constants();
            boot(desc);
            check_delay(*c, timer);
        }
}

// At 20 MHz the poll limit (500 reads) must outlast the timer's millisecond
// (5069 counts, 20276 clocks), or every other period ends early.
TEST_F(SystemTest, DelayCountsMillisecondsAt20MHz) {
    for (int timer : {0, 1}) {
        SCOPED_TRACE(timer);
        reset_constants();
        boot("clock=20,type=0x10");
        check_delay(*c, timer);
    }
}

// A timer that never counts: each period ends after its poll limit.
class DeadTimer : public IoDevice {
public:
    uint16_t io_read(uint16_t, bool) override { return 0; }
    void io_write(uint16_t, uint16_t, bool) override {}
};

// The poll limit is what keeps Delay from hanging. It is tried with a device that always reads 0
// and with the real timer stopped again at each poll, so flag 0x20 never ends a period.
TEST_F(SystemTest, DelayOnAStoppedTimerEndsAfterItsPollLimit) {
    for (const char* desc : {"clock=40", "clock=80", "clock=20,type=0x10"})
        for (bool dead_device : {true, false}) {
            SCOPED_TRACE(std::string(desc) + (dead_device ? " dead timer" : " timer stopped at every poll"));
            reset_constants();
            boot(desc);
            InitLib();
            DeadTimer dead;
            if (dead_device) {
                m().map_io(0xFF50, 0xFF5F, &dead);
            } else {
                // Its clock gated off: whatever Delay writes, the timer stops again at once.
                m().on_access = [&](const TraceEntry& e) {
                    if (e.kind == 'i' && e.addr == 0xFF56) c->timers->io_write(0xFF56, Timers::kInhibit, true);
                };
            }
            m().trace_io = true;
            Time start = m().now();
            Delay(3);
            Time took = m().now() - start;
            m().trace_io = false;
            m().on_access = nullptr;
            int polls = 0;
            for (const TraceEntry& e : m().trace) polls += e.kind == 'i' && e.addr == 0xFF56;
            // Every period must use up its full limit: 3 * 1000 polls at 40 MHz, 3 * 2500 at 80
            // MHz and 3 * 500 at 20 MHz.
            EXPECT_EQ(polls, 3 * DelayCnt_ms);
            EXPECT_LT(took, 5 * kMs);
        }
}

TEST_F(SystemTest, GetTimeTicksReadsTheCounterWholeAcrossACarry) {
    boot();
    // An OS tick between the two halves would give 0x0002FFFF.
    m().raw_write32(Os::kTicks, 0x0001FFFF);
    // The counter lives in memory, not in a port, so memory accesses are traced here and the hook
    // looks for kind 'r'.
    m().trace_mem = true;
    bool injected = false;
    m().on_access = [&](const TraceEntry& e) {
        // Raises the tick at the read of the counter's low address, while the other half is still
        // to be read.
        if (!injected && e.kind == 'r' && e.addr == Os::kTicks) {
            injected = true;
            m().inject_interrupt(Os::kTickVector);
        }
    };
    // The old value comes back whole because the tick is held off until both halves have been
    // read.
    EXPECT_EQ(GetTimeTicks(), 0x0001FFFFu);
    EXPECT_TRUE(injected);
    EXPECT_EQ(c->os->ticks(), 0x00020000u) << "the tick ran afterwards";
    EXPECT_TRUE(m().iflag());

    injected = false;
    EXPECT_EQ(GetTimeTicks_ISR(), 0x00020000u);
    EXPECT_EQ(c->os->ticks(), 0x00020001u);
    m().on_access = nullptr;
}

// GetTimeTicks leaves interrupts on whatever the state before, so code that runs with them off
// must use GetTimeTicks_ISR, which puts back the flag it found.
TEST_F(SystemTest, GetTimeTicksEnablesInterruptsButTheIsrReadRestoresThem) {
    boot();
    hal_disable();
    GetTimeTicks_ISR();
    EXPECT_FALSE(m().iflag());
    GetTimeTicks();
    EXPECT_TRUE(m().iflag());
    GetTimeTicks_ISR();
    EXPECT_TRUE(m().iflag());
}

TEST_F(SystemTest, DelayMsWaitsWholeTicksFromTheNextEdge) {
    boot();
    struct Case {
        uint32_t start;  // counter value before the call
        uint16_t ms;
    } cases[] = {{0, 1}, {100, 5}, {0xFFFFFFFE, 3}, {0xFFFFFFF0, 40}};
    // The third start value also checks the wrap: 0xFFFFFFFE + 1 + 3 ends at 2, so the wait must
    // not depend on a plain comparison of counter values.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start);
        // Port reads are what move simulated time on; the loop below depends on that to reach the
        // next tick.
        hal_inw(0xFF28);
        uint32_t s0 = c->os->ticks();
        while (c->os->ticks() == s0) hal_inw(0xFF28);  // just past an edge
        // The counter is overwritten only after the edge was found, so the phase within the tick
        // is known whatever value the case starts from.
        m().raw_write32(Os::kTicks, k.start);
        Time start = m().now();
        DelayMs(k.ms);
        // The first edge only starts the count and is not part of the delay. With ms = 5 the call
        // takes six edges, between 5.9 and 6.02 ms.
        EXPECT_EQ(c->os->ticks(), k.start + 1 + k.ms);
        Time took = m().now() - start;
        // Called just after an edge: the first edge is nearly a tick away.
        EXPECT_GT(took, Time(k.ms) * kMs + 900 * kUs);
        EXPECT_LT(took, Time(k.ms + 1) * kMs + 20 * kUs);
    }
}

TEST_F(SystemTest, DelayMsZeroReturnsAtOnce) {
    boot();
    uint64_t calls = m().hal_calls;
    DelayMs(0);
    // No HAL call at all: a zero delay must return before it reads the counter, let alone waits
    // for the first edge.
    EXPECT_EQ(m().hal_calls, calls);
}

// Quotients are cut off, not rounded (2504800 / 9600 = 260.9 gives 260), division by zero answers
// 0, and results beyond 16 bits stick at 0xFFFF.
TEST(LongDivTest, Quotients) {
    struct Case {
        uint32_t a, b;
        uint16_t q;
    } cases[] = {
        {100, 0, 0},
        {2504800, 9600, 260},
        {0x30000, 0x10000, 3},
        {0xFFFFFFFF, 0x10000, 0xFFFF},
        {0xFFFFFFFF, 0xFFFFFFFF, 1},
        {0x1FFFF, 0x10000, 1},
        {5, 7, 0},
        {0xFFFF, 1, 0xFFFF},
        {0x10000, 1, 0xFFFF},  // beyond 16 bits: no trap, the largest quotient
        {0xFFFFFFFF, 2, 0xFFFF},
    };
    for (const Case& k : cases) EXPECT_EQ(LongDiv(k.a, k.b), k.q) << k.a << " / " << k.b;
}

TEST(NullsTest, AnswerTheirConstants) {
    EXPECT_EQ(IntNull_0(), 0);
    EXPECT_EQ(IntNull_1(), 1);
    // There is no result to compare; the call only has to return.
    VoidNull();
}

}  // namespace
