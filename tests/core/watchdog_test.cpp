// Watchdog refresh, the system flag and the far peeks, against the models of
// the processor's watchdog (key words at 0xFFE6) and the external watchdog
// chip on PIO25, both of which reset the controller when left alone.
#include "lib/core/watchdog.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "hal/hal.h"
#include "sim/chips/external_watchdog.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_watchdog.h"
#include "tests/support/machine_run.h"

using namespace sim;

namespace {

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override { c = make_test_controller(); }

    // Runs the program side until virtual time t, doing `step` on each pass;
    // answers the stop reason if the run stops on the way.
    std::optional<MachineStopped> run_until(
        Time t, const std::function<void()>& step = [] {}) {
        try {
            Time now = c->m().now();
            kelm_test::run_until(
                [&] {
                    if (c->m().now() >= t) return true;
                    step();
                    return false;
                },
                t > now ? t - now + 1 : 0);
        } catch (const MachineStopped& s) {
            return s;
        }
        return std::nullopt;
    }
    std::unique_ptr<Controller> c;
};

TEST_F(WatchdogTest, RefreshWdtBothKeysTheProcessorWatchdogThenPulsesPio25) {
    Machine& m = c->m();
    uint64_t refreshes = c->wdt->refreshes(), edges = c->ext_wdt->edges();
    m.trace_io = true;
    RefreshWdtBoth();
    m.trace_io = false;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // port, value
    for (const TraceEntry& e : m.trace)
        if (e.kind == 'o') writes.push_back({e.addr, e.value});
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], std::make_pair(0xFFE6u, 0xAAAAu));
    EXPECT_EQ(writes[1], std::make_pair(0xFFE6u, 0x5555u));
    EXPECT_EQ(writes[2].first, 0xFF7Au);
    EXPECT_TRUE(writes[2].second & 0x0200) << "PIO25 high first";
    EXPECT_EQ(writes[3].first, 0xFF7Au);
    EXPECT_FALSE(writes[3].second & 0x0200) << "then low";
    EXPECT_EQ((writes[2].second ^ writes[3].second), 0x0200u) << "no other pin moves";
    EXPECT_EQ(c->wdt->refreshes(), refreshes + 1);
    EXPECT_EQ(c->ext_wdt->edges(), edges + 2);
    EXPECT_FALSE(c->pio->level(25));
}

TEST_F(WatchdogTest, ProcessorWatchdogTakesOnlyTheUnbrokenKeySequence) {
    struct Case {
        std::vector<uint16_t> words;
        bool refreshes;
    } cases[] = {
        {{0xAAAA, 0x5555}, true},
        {{0x5555}, false},
        {{0xAAAA}, false},
        {{0x5555, 0xAAAA}, false},
        {{0xAAAA, 0x1234, 0x5555}, false},
        {{0xAAAA, 0xAAAA, 0x5555}, true},
        {{0xAAAA, 0x5555, 0x5555}, true},
    };
    for (const Case& k : cases) {
        uint64_t before = c->wdt->refreshes();
        for (uint16_t w : k.words) hal_outw(0xFFE6, w);
        hal_outw(0xFFE6, 0);  // leaves no half sequence behind for the next case
        EXPECT_EQ(c->wdt->refreshes() - before, k.refreshes ? 1u : 0u) << ::testing::PrintToString(k.words);
    }
    // Byte writes are no key words.
    uint64_t before = c->wdt->refreshes();
    hal_outb(0xFFE6, 0xAA);
    hal_outb(0xFFE7, 0xAA);
    hal_outw(0xFFE6, 0x5555);
    EXPECT_EQ(c->wdt->refreshes(), before);
}

TEST_F(WatchdogTest, OsRefreshesBothWhileTheFlagIsSet) {
    auto stop = run_until(3 * kSec);
    EXPECT_FALSE(stop) << "reset with the system flag set";
    EXPECT_GE(c->wdt->refreshes(), 2900u);
}

TEST_F(WatchdogTest, FlagOffWithoutRefreshResetsWithinTheProcessorPeriod) {
    SysFlagOff();
    Time off = c->m().now();
    auto stop = run_until(off + 5 * kSec);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->reason, StopReason::WatchdogReset);
    EXPECT_EQ(stop->message, "watchdog reset");
    EXPECT_TRUE(c->wdt->expired());
    EXPECT_LE(c->m().now(), off + ProcessorWatchdog::kPeriod);
    EXPECT_GE(c->m().now(), off + ProcessorWatchdog::kPeriod - 2 * kMs);
}

TEST_F(WatchdogTest, EachWatchdogNeedsItsOwnRefresh) {
    // Only the processor's: the external chip times out.
    SysFlagOff();
    Time last = 0;
    auto refresh_every = [&](void (*fn)()) {
        return [&, fn] {
            if (c->m().now() - last >= 100 * kMs) {
                fn();
                last = c->m().now();
            }
        };
    };
    auto stop = run_until(c->m().now() + 5 * kSec, refresh_every(RefreshWdt));
    ASSERT_TRUE(stop);
    EXPECT_TRUE(c->ext_wdt->expired());
    EXPECT_FALSE(c->wdt->expired());

    c = make_test_controller();
    SysFlagOff();
    last = 0;
    stop = run_until(c->m().now() + 5 * kSec, refresh_every(RefreshExtWdt));
    ASSERT_TRUE(stop);
    EXPECT_TRUE(c->wdt->expired());
    EXPECT_FALSE(c->ext_wdt->expired());

    c = make_test_controller();
    SysFlagOff();
    last = 0;
    EXPECT_FALSE(run_until(c->m().now() + 5 * kSec, refresh_every(RefreshWdtBoth)));
}

TEST_F(WatchdogTest, SysFlagOffThenOnLeavesOne) {
    SysFlagOff();
    EXPECT_EQ(c->m().raw_read(0x47A), 0);
    SysFlagOn();
    EXPECT_EQ(c->m().raw_read(0x47A), 1);
    EXPECT_EQ(c->os->sys_flag(), 1);
}

TEST_F(WatchdogTest, PeeksReadLowByteAndLowWordFirst) {
    Machine& m = c->m();
    // The ROM version word is stored big-endian: a word read turns it round.
    EXPECT_EQ(PeekWord(0xF000, 0x0010), uint16_t(m.raw_read(0xF0010) | m.raw_read(0xF0011) << 8));
    for (int i = 0; i < 4; ++i) m.raw_write(0x12340 + uint32_t(i), uint8_t(0x11 * (i + 1)));
    EXPECT_EQ(PeekByte(0x1234, 0x0000), 0x11);
    EXPECT_EQ(PeekByte(0x1200, 0x0341), 0x22) << "segment:offset, not linear";
    EXPECT_EQ(PeekWord(0x1234, 0x0001), 0x3322);
    EXPECT_EQ(PeekDword(0x1234, 0x0000), 0x44332211u);
    // The high word is two bytes higher in the same segment.
    m.raw_write16(0x20000 + 0xFFFE, 0xBEEF);
    m.raw_write16(0x20000, 0xCAFE);
    EXPECT_EQ(PeekDword(0x2000, 0xFFFE), 0xCAFEBEEFu);
}

}  // namespace
