// The simulated processor and OS as the kit relies on them: interrupt
// delivery and priorities, the OS tick and its vectors, PIO lines, timers,
// memory allocation and the bus trace.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "hal/hal.h"
#include "sim/chips/external_watchdog.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_serial.h"
#include "sim/processor/processor_watchdog.h"
#include "tests/support/machine_run.h"

using namespace sim;

namespace {

std::vector<int> g_log;
void isr_int0() {
    g_log.push_back(0x0C);
    hal_outw(0xFF22, 0x0C);
}
void isr_int1_slow() {
    g_log.push_back(0x0D);
    hal_enable();  // lets a higher priority interrupt nest
    for (int i = 0; i < 10; ++i) hal_inw(0xFF28);
    g_log.push_back(-0x0D);
    hal_outw(0xFF22, 0x0D);
}
uint32_t g_ticks9 = 0, g_ticks1c = 0;
void isr_tick9() { ++g_ticks9; }
void isr_tick1c() { ++g_ticks1c; }

void set_vector(uint8_t n, IsrFn fn) { hal_poked(MK_FP(0, uint16_t(n * 4)), hal_isr_address(fn).raw()); }

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller();
        g_log.clear();
    }
    std::unique_ptr<Controller> c;
};

TEST_F(MachineTest, EdgeLineInterruptsOncePerRisingEdge) {
    set_vector(0x0C, isr_int0);
    hal_outw(0xFF38, 0x0005);  // INT0: priority 5, unmasked, edge
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    hal_inw(0xFF28);
    EXPECT_EQ(g_log, std::vector<int>({0x0C}));
    c->pic->set_line(Irq::Int0, false);
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(MachineTest, LevelLineRaisesAgainAfterEndOfInterrupt) {
    static int left;
    left = 3;
    set_vector(0x0C, [] {
        g_log.push_back(0x0C);
        if (--left == 0) Machine::current()->pic().set_line(Irq::Int0, false);
        hal_outw(0xFF22, 0x0C);
    });
    hal_outw(0xFF38, 0x0015);
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    EXPECT_EQ(g_log.size(), 3u);
}

TEST_F(MachineTest, MaskAndInterruptFlagHoldARequestUntilAllowed) {
    set_vector(0x0C, isr_int0);
    hal_outw(0xFF38, 0x000D);               // masked in its control register
    EXPECT_TRUE(hal_inw(0xFF28) & 0x0010);  // the mask register shows it
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    EXPECT_TRUE(g_log.empty());
    uint16_t f = hal_save_disable();
    hal_outw(0xFF28, uint16_t(hal_inw(0xFF28) & ~0x0010));  // unmask through 0xFF28
    EXPECT_EQ(hal_inw(0xFF38) & 0x0008, 0);
    EXPECT_TRUE(g_log.empty());
    hal_restore(f);
    EXPECT_EQ(g_log, std::vector<int>({0x0C}));
}

TEST_F(MachineTest, HigherPriorityNestsInAnEnabledHandler) {
    set_vector(0x0C, isr_int0);
    set_vector(0x0D, isr_int1_slow);
    hal_outw(0xFF38, 0x0002);  // INT0 priority 2
    hal_outw(0xFF3A, 0x0005);  // INT1 priority 5
    c->pic->set_line(Irq::Int1, true);
    // INT0 rises while INT1's handler runs with the flag set.
    c->m().schedule_in(3 * kUs, [&] { c->pic->set_line(Irq::Int0, true); });
    hal_inw(0xFF28);
    for (int i = 0; i < 20; ++i) hal_inw(0xFF28);
    EXPECT_EQ(g_log, std::vector<int>({0x0D, 0x0C, -0x0D}));
}

TEST_F(MachineTest, LowerPriorityWaitsForEndOfInterrupt) {
    static bool int1_seen_inside;
    int1_seen_inside = false;
    set_vector(0x0C, [] {
        g_log.push_back(0x0C);
        hal_enable();
        Machine::current()->pic().set_line(Irq::Int1, true);
        for (int i = 0; i < 5; ++i) hal_inw(0xFF28);
        int1_seen_inside = g_log.size() > 1;
        hal_outw(0xFF22, 0x0C);
    });
    set_vector(0x0D, [] {
        g_log.push_back(0x0D);
        hal_outw(0xFF22, 0x0D);
    });
    hal_outw(0xFF38, 0x0002);
    hal_outw(0xFF3A, 0x0005);
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    hal_inw(0xFF28);
    EXPECT_FALSE(int1_seen_inside);
    EXPECT_EQ(g_log, std::vector<int>({0x0C, 0x0D}));
}

TEST_F(MachineTest, EndOfInterruptFreesOnlyTheSourceItNames) {
    static int int0_runs;
    int0_runs = 0;
    set_vector(0x0C, [] {
        g_log.push_back(0x0C);
        if (++int0_runs == 2) hal_outw(0xFF22, 0x0C);  // the first run leaves its source in service
    });
    set_vector(0x0D, [] {
        g_log.push_back(0x0D);
        hal_outw(0xFF22, 0x0D);
    });
    hal_outw(0xFF38, 0x0002);
    hal_outw(0xFF3A, 0x0005);
    c->pic->set_line(Irq::Int0, true);
    hal_inw(0xFF28);
    EXPECT_EQ(hal_inw(0xFF2C) & 0x0010, 0x0010) << "INT0 in service";
    c->pic->set_line(Irq::Int1, true);
    c->pic->set_line(Irq::Int0, false);
    c->pic->set_line(Irq::Int0, true);  // a second edge, held while its source is in service
    hal_outw(0xFF22, 0x0D);             // names another source: INT0 stays in service
    hal_inw(0xFF28);
    EXPECT_EQ(g_log, std::vector<int>({0x0C}));
    hal_outw(0xFF22, 0x0C);
    hal_inw(0xFF28);
    EXPECT_EQ(g_log, std::vector<int>({0x0C, 0x0C, 0x0D})) << "the higher priority first";
    EXPECT_EQ(hal_inw(0xFF2C) & 0x0030, 0);
}

TEST_F(MachineTest, NonSpecificEndOfInterruptFreesTheHighestPriorityInService) {
    static std::vector<uint16_t> in_service;
    in_service.clear();
    set_vector(0x0D, [] {
        hal_enable();
        Machine::current()->pic().set_line(Irq::Int0, true);
        hal_inw(0xFF28);  // INT0 nests here
        in_service.push_back(hal_inw(0xFF2C));
        hal_outw(0xFF22, 0x8000);
        in_service.push_back(hal_inw(0xFF2C));
    });
    set_vector(0x0C, [] {
        in_service.push_back(hal_inw(0xFF2C));
        hal_outw(0xFF22, 0x8000);
        in_service.push_back(hal_inw(0xFF2C));
    });
    hal_outw(0xFF38, 0x0002);
    hal_outw(0xFF3A, 0x0005);
    c->pic->set_line(Irq::Int1, true);
    hal_inw(0xFF28);
    EXPECT_EQ(in_service, std::vector<uint16_t>({0x0030, 0x0020, 0x0020, 0x0000}));
}

TEST_F(MachineTest, NonSpecificEndOfInterruptEndsTheTimersInService) {
    // The timer is source 0: the first the non-specific end can pick.
    static std::vector<uint16_t> in_service;
    in_service.clear();
    set_vector(0x08, [] {
        in_service.push_back(hal_inw(0xFF2C) & 0x0001);
        hal_outw(0xFF22, 0x8000);
        in_service.push_back(hal_inw(0xFF2C) & 0x0001);
    });
    c->pic->timer_request(0);
    hal_inw(0xFF28);
    EXPECT_EQ(in_service, std::vector<uint16_t>({1, 0}));
    uint32_t t0 = hal_peekd(MK_FP(0x40, 0x6C));
    for (int i = 0; i < 100000 && hal_peekd(MK_FP(0x40, 0x6C)) - t0 < 3; ++i) hal_inw(0xFF28);
    EXPECT_GE(hal_peekd(MK_FP(0x40, 0x6C)) - t0, 3u) << "the OS's tick goes on";
}

TEST_F(MachineTest, EachExternalLineHasOneMaskBitInBothRegisters) {
    struct Case {
        uint16_t control;
        uint16_t bit;
        Irq line;
        uint8_t vector;
    } cases[] = {
        {0xFF38, 0x0010, Irq::Int0, 0x0C}, {0xFF3A, 0x0020, Irq::Int1, 0x0D}, {0xFF40, 0x0100, Irq::Int4, 0x10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vector);
        g_log.clear();
        static uint8_t vec;
        vec = k.vector;
        set_vector(k.vector, [] {
            g_log.push_back(vec);
            hal_outw(0xFF22, vec);
        });
        uint16_t others = uint16_t(hal_inw(0xFF28) & ~k.bit);
        hal_outw(k.control, 0x0005);  // unmasked in its control register
        EXPECT_EQ(hal_inw(0xFF28), others) << "clears its bit of 0xFF28 alone";
        hal_outw(0xFF28, uint16_t(others | k.bit));
        EXPECT_EQ(hal_inw(k.control), 0x000D) << "0xFF28 masks it in its control register";
        c->pic->set_line(k.line, true);
        hal_inw(0xFF28);
        EXPECT_TRUE(g_log.empty()) << "masked";
        hal_outw(0xFF28, others);
        EXPECT_EQ(hal_inw(k.control), 0x0005);
        EXPECT_EQ(g_log, std::vector<int>({k.vector})) << "the held edge comes when unmasked";
        c->pic->set_line(k.line, false);
        hal_outw(k.control, 0x000F);
    }
}

TEST_F(MachineTest, LevelLineThatDropsBeforeItIsTakenIsNoRequest) {
    set_vector(0x0D, [] {
        g_log.push_back(0x0D);
        hal_outw(0xFF22, 0x0D);
    });
    hal_outw(0xFF3A, 0x0015);  // INT1 level-triggered
    hal_disable();
    c->pic->set_line(Irq::Int1, true);
    hal_inw(0xFF28);
    c->pic->set_line(Irq::Int1, false);
    hal_enable();
    hal_inw(0xFF28);
    EXPECT_TRUE(g_log.empty());
    hal_outw(0xFF3A, 0x0005);  // the same pulse on an edge-triggered line is kept
    hal_disable();
    c->pic->set_line(Irq::Int1, true);
    c->pic->set_line(Irq::Int1, false);
    hal_enable();
    EXPECT_EQ(g_log, std::vector<int>({0x0D}));
}

TEST_F(MachineTest, TickAdvancesCounterAndCallsVectors9And1CThroughTheTable) {
    set_vector(0x09, isr_tick9);
    set_vector(0x1C, isr_tick1c);
    g_ticks9 = g_ticks1c = 0;
    uint32_t t0 = hal_peekd(MK_FP(0x40, 0x6C));
    while (hal_peekd(MK_FP(0x40, 0x6C)) - t0 < 100) {
    }
    EXPECT_GE(g_ticks9, 99u);
    EXPECT_LE(g_ticks9, 101u);
    EXPECT_EQ(g_ticks9, g_ticks1c);
    EXPECT_EQ(hal_peekb(MK_FP(0x40, 0x7A)), 1);  // the OS refreshes the watchdogs
    EXPECT_NEAR(double(c->m().now()) / kMs, 100.0, 1.5);
}

TEST_F(MachineTest, EveryVectorStartsAtAnOsHandler) {
    for (int n : {0x08, 0x09, 0x0C, 0x14, 0x1C, 0x21, 0xFF}) EXPECT_EQ(c->m().vector(uint8_t(n)).seg, 0xF800) << n;
}

TEST_F(MachineTest, JumpToAnUnknownAddressStopsTheRun) {
    hal_poked(MK_FP(0, 0x0C * 4), 0x12345678);
    hal_outw(0xFF38, 0x0005);
    c->pic->set_line(Irq::Int0, true);
    try {
        hal_inw(0xFF28);
        FAIL() << "no stop";
    } catch (const MachineStopped& s) {
        EXPECT_EQ(s.reason, StopReason::Fault);
        EXPECT_NE(s.message.find("1234:5678"), std::string::npos);
    }
}

struct Recorder : PinListener {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    void on_pins(uint32_t levels, uint32_t changed) override { seen.push_back({levels, changed}); }
};

TEST_F(MachineTest, PioLinesAreAWiredAndOfOutputsDevicesAndPullUps) {
    Pio& pio = *c->pio;
    int dev = pio.add_driver();
    // PIO3 as output high; a device pulls it low: the line and the data register read low.
    hal_outw(0xFF70, uint16_t(hal_inw(0xFF70) | 0x0008));
    hal_outw(0xFF72, uint16_t(hal_inw(0xFF72) & ~0x0008));
    hal_outw(0xFF74, uint16_t(hal_inw(0xFF74) | 0x0008));
    EXPECT_TRUE(hal_inw(0xFF74) & 0x0008);
    pio.drive(dev, 3, false);
    EXPECT_FALSE(hal_inw(0xFF74) & 0x0008);
    EXPECT_EQ(pio.function(3), PinFunction::Output);
    // As an input with pull-up the line follows the device alone.
    hal_outw(0xFF70, uint16_t(hal_inw(0xFF70) & ~0x0008));
    hal_outw(0xFF72, uint16_t(hal_inw(0xFF72) | 0x0008));
    EXPECT_FALSE(pio.level(3));
    pio.drive(dev, 3, true);
    EXPECT_TRUE(pio.level(3));
}

TEST_F(MachineTest, PioTellsDevicesOfEveryEdgeInOrder) {
    Recorder r;
    c->pio->attach(&r, 1u << 26);
    uint16_t v = hal_inw(0xFF7A);
    hal_outw(0xFF7A, uint16_t(v | 0x0400));
    hal_outw(0xFF7A, uint16_t(v | 0x0400));  // no edge: not told
    hal_outw(0xFF7A, uint16_t(v & ~0x0400));
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_TRUE(r.seen[0].first & (1u << 26));
    EXPECT_FALSE(r.seen[1].first & (1u << 26));
}

TEST_F(MachineTest, TimerCountsAtAQuarterOfTheClockAndFlagsMaxCount) {
    hal_outw(0xFF50, 0);
    hal_outw(0xFF52, 10000);
    hal_outw(0xFF56, 0xC001);
    Time t0 = c->m().now();
    while (!(hal_inw(0xFF56) & 0x20)) {
    }
    double ms = double(c->m().now() - t0) / kMs;
    EXPECT_NEAR(ms, 1.0, 0.01);             // 10000 counts of 100 ns at 40 MHz
    EXPECT_TRUE(hal_inw(0xFF56) & 0x8000);  // continuous: still running
    hal_outw(0xFF56, 0x4000);               // enable-write with EN clear stops it
    uint16_t a = hal_inw(0xFF50);
    hal_inw(0xFF50);
    EXPECT_EQ(hal_inw(0xFF50), a);
    hal_outw(0xFF56, 0x0001);  // without the enable-write bit EN stays as it was
    EXPECT_FALSE(hal_inw(0xFF56) & 0x8000);
}

// Max count is an equality compare: a count above it wraps through 0 first.
TEST_F(MachineTest, TimerReachesMaxCountOnlyWhenTheCountEqualsIt) {
    struct Case {
        uint16_t count, max;
        uint32_t counts_to_flag;
    } cases[] = {
        {0, 10000, 10000}, {9999, 10000, 1}, {12000, 10000, 63536}, {0, 0, 65536}, {500, 500, 65536},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.count) + " to " + std::to_string(k.max));
        hal_outw(0xFF5E, 0x4000);
        hal_outw(0xFF58, k.count);
        hal_outw(0xFF5A, k.max);
        hal_outw(0xFF5E, 0xC000);  // single run
        Time t0 = c->m().now();
        while (!(hal_inw(0xFF5E) & 0x20)) {
        }
        double counts = double(c->m().now() - t0) / double(100 * kNs);  // 100 ns a count at 40 MHz
        EXPECT_NEAR(counts, k.counts_to_flag, 12);
        EXPECT_FALSE(hal_inw(0xFF5E) & 0x8000) << "a single run stops at max count";
        EXPECT_EQ(hal_inw(0xFF58), 0);
    }
}

TEST_F(MachineTest, DosAllocationFirstFitLastFitAndErrors) {
    uint16_t a, b, top, largest;
    ASSERT_EQ(hal_dos_alloc(0x100, &a), 0);
    ASSERT_EQ(hal_dos_alloc(0x100, &b), 0);
    EXPECT_EQ(b, a + 0x100);
    hal_dos_set_strategy(2);
    EXPECT_EQ(hal_dos_get_strategy(), 2);
    ASSERT_EQ(hal_dos_alloc(0x10, &top), 0);
    EXPECT_EQ(top, 0x8000 - 0x10);  // the very top of RAM
    EXPECT_EQ(hal_dos_alloc(0xF000, &largest), 8);
    EXPECT_EQ(largest, 0x8000 - 0x2000 - 0x210);
    EXPECT_EQ(hal_dos_free(a), 0);
    EXPECT_EQ(hal_dos_free(a), 9);
    hal_dos_set_strategy(0);
    uint16_t again;
    ASSERT_EQ(hal_dos_alloc(0x80, &again), 0);
    EXPECT_EQ(again, a);
}

TEST(MachineRealtime, PacingHoldsAfterALongStretchWithoutTicks) {
    auto c = make_test_controller("realtime=on");
    auto wall0 = std::chrono::steady_clock::now();
    while (c->os->ticks() < 1) hal_inw(0xFF28);
    // Interrupts off for a second and a half of virtual time, as in a long flash erase that
    // refreshes the watchdogs itself: no tick, so no pacing meanwhile.
    hal_disable();
    for (int i = 0; i < 15; ++i) {
        kelm_test::run_for(100 * kMs);
        c->wdt->refresh();
        c->ext_wdt->refresh();
    }
    hal_enable();
    uint32_t t = c->os->ticks();
    while (c->os->ticks() - t < 100) hal_inw(0xFF28);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    EXPECT_GE(secs, 1.5) << "the wall clock was let catch up";
}

// The machine stood still on the host (a blocked read of piped keys, a busy host): what
// follows is paced again, not run at full speed until virtual time has caught up.
TEST(MachineRealtime, PacingDoesNotRaceToCatchUpAfterTheMachineStoodStill) {
    auto c = make_test_controller("realtime=on");
    while (c->os->ticks() < 2) hal_inw(0xFF28);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    auto wall0 = std::chrono::steady_clock::now();
    uint32_t t = c->os->ticks();
    while (c->os->ticks() - t < 300) hal_inw(0xFF28);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    EXPECT_GE(secs, 0.28) << "300 ms of virtual time after the stand-still took " << secs << " s";
}

TEST(MachineNoMemory, FarHeapAnswersNullWhenNoMemoryIsFree) {
    auto c = make_test_controller("free=0");
    EXPECT_TRUE(hal_farmalloc(16).is_null());
    uint16_t largest = 1;
    EXPECT_EQ(hal_dos_alloc(1, &largest), 8);
    EXPECT_EQ(largest, 0);
}

// Offsets wrap inside the segment, also between the two bytes of a word.
TEST_F(MachineTest, FarWordAtTheEndOfASegmentWrapsToItsStart) {
    Machine& m = c->m();
    m.raw_write(0x5FFFF, 0x34);
    m.raw_write(0x50000, 0x12);
    m.raw_write(0x60000, 0x99);
    EXPECT_EQ(hal_peekw(MK_FP(0x5000, 0xFFFF)), 0x1234);
    hal_pokew(MK_FP(0x5000, 0xFFFF), 0xABCD);
    EXPECT_EQ(m.raw_read(0x5FFFF), 0xCD);
    EXPECT_EQ(m.raw_read(0x50000), 0xAB);
    EXPECT_EQ(m.raw_read(0x60000), 0x99) << "the next segment is not touched";
    m.raw_write32(0x5FFFE, 0);  // 5000:FFFE and the two bytes after it
    hal_poked(MK_FP(0x5000, 0xFFFE), 0x11223344);
    EXPECT_EQ(hal_peekd(MK_FP(0x5000, 0xFFFE)), 0x11223344u);
    EXPECT_EQ(m.raw_read16(0x50000), 0x1122);
}

TEST_F(MachineTest, BusTraceRecordsAccessesWithTheInterruptFlag) {
    c->m().trace_io = true;
    hal_outw(0xFF74, 0x1234);
    uint16_t f = hal_save_disable();
    hal_inw(0xFF74);
    hal_restore(f);
    ASSERT_EQ(c->m().trace.size(), 2u);
    const TraceEntry& w = c->m().trace[0];
    EXPECT_EQ(w.kind, 'o');
    EXPECT_EQ(w.addr, 0xFF74u);
    EXPECT_EQ(w.value, 0x1234u);
    EXPECT_EQ(w.width, 2);
    EXPECT_TRUE(w.iflag);
    EXPECT_EQ(c->m().trace[1].kind, 'i');
    EXPECT_FALSE(c->m().trace[1].iflag);
    EXPECT_GT(c->m().trace[1].time, w.time);
}

TEST_F(MachineTest, ConsoleTypesKeysAndCapturesText) {
    script_console(*c).type("ab");
    EXPECT_EQ(hal_key_read(), 'a');
    uint16_t k = 0;
    while (!hal_key_status(&k)) {
    }
    EXPECT_EQ(k, 'b');
    EXPECT_EQ(hal_key_read(), 'b');
    for (char ch : std::string("hi\r\n")) hal_console_putc(uint8_t(ch));
    c->os->drain_console();
    EXPECT_EQ(script_console(*c).output, "hi\r\n");
    try {
        hal_key_read();
        FAIL();
    } catch (const MachineStopped& s) {
        EXPECT_EQ(s.reason, StopReason::InputEnded);
        EXPECT_EQ(s.message, "console input ended");
    }
}

// The run's time limit is an event: the text still in the port goes out before the end.
TEST_F(MachineTest, ConsoleDrainFromAnEventSendsWhatIsStillInThePort) {
    std::string sent;
    size_t returned_at_event = 0;
    bool drained = false;
    std::string seen;
    c->m().schedule_in(5 * kMs, [&] {
        returned_at_event = sent.size();
        c->os->drain_console();
        seen = script_console(*c).output;
        drained = true;
    });
    try {
        // The event sets drained from inside a hal call.
        while (!drained) {
            char ch = char('a' + sent.size() % 26);
            hal_console_putc(uint8_t(ch));
            sent += ch;
        }
    } catch (const MachineStopped& s) {
        FAIL() << s.message;
    }
    EXPECT_GE(seen.size(), returned_at_event) << "characters the program had written were lost";
    EXPECT_EQ(seen, sent.substr(0, seen.size()));
}

// A program's end is the run's end, whatever its ports are doing: a byte held by a transmitter
// that is off keeps nothing waiting, a byte held by flow control is waited for only as long as
// the end's bound, the watchdogs that nothing refreshes any more do not reset the controller
// meanwhile, and a time limit reached meanwhile does not change the status.
TEST_F(MachineTest, ProgramEndIsTheRunsEndWhateverItsPortsAreDoing) {
    struct Case {
        const char* what;
        bool cts_held;
        bool time_limit;
    } cases[] = {
        {"COM2 off with a byte in its holding register", false, false},
        {"COM3 held by its CTS", true, false},
        {"COM3 held by its CTS, time limit meanwhile", true, true},
    };
    for (const Case& k : cases) {
        c = make_test_controller("com3=none");
        if (k.cts_held) {
            hal_outb(0x13, 0x80);  // 115200 8N1, FIFOs on, automatic RTS/CTS with nothing driving CTS
            hal_outb(0x10, 8);
            hal_outb(0x11, 0);
            hal_outb(0x13, 0x03);
            hal_outb(0x12, 0x07);
            hal_outb(0x14, 0x22);
            for (char ch : std::string("held")) hal_outb(0x10, uint8_t(ch));
        } else {
            hal_outw(0xFF10, ProcessorSerial::kMode8Bits);  // receiver and transmitter off
            hal_outw(0xFF14, 'A');
        }
        // As the run's time limit ends it.
        if (k.time_limit)
            c->m().schedule_in(100 * kMs, [this] { c->os->end_run(StopReason::TimeLimit, 0, "time limit"); });
        Time before = c->m().now();
        try {
            hal_exit(5);
        } catch (const MachineStopped& s) {
            EXPECT_EQ(s.reason, StopReason::Exit) << k.what << ": " << s.message;
            EXPECT_EQ(s.status, 5) << k.what;
        }
        if (!k.cts_held) {
            EXPECT_LT(c->m().now() - before, kMs) << k.what << ": the end waited for nothing";
        }
    }
}

}  // namespace
