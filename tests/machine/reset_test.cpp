// Resets: a machine booted again is the machine a fresh boot makes, handler
// addresses never wrap onto earlier ones, and what a reset leaves standing
// (the RAM, the display driver's registers) is carried across the restart.
#include <gtest/gtest.h>

#include <vector>

#include "hal/hal.h"
#include "sim/chips/max7219.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "tests/support/machine_run.h"
#include "tests/support/program_harness.h"

using namespace sim;

namespace {

struct Snapshot {
    std::vector<uint8_t> vectors;  // the table at 0000:0000
    uint32_t ticks_in_100ms;
    uint16_t pic_mask;
    uint32_t pio_data;
};

// What the machine looks like from a boot on: its vectors, and how fast the tick runs.
Snapshot snapshot(Controller& c) {
    c.m().make_current();
    Snapshot s;
    s.vectors.assign(c.m().ram().begin(), c.m().ram().begin() + 0x400);
    s.pic_mask = c.pic->mask();
    s.pio_data = c.pio->data_latch();
    uint32_t t0 = c.os->ticks();
    kelm_test::run_for(100 * kMs);
    s.ticks_in_100ms = c.os->ticks() - t0;
    return s;
}

TEST(Reset, BootingAgainGivesTheMachineAFreshBootGives) {
    // From the 16th boot on, handlers made at every boot wrapped round and the tick stopped.
    auto fresh = make_test_controller();
    Snapshot want = snapshot(*fresh);
    EXPECT_EQ(want.ticks_in_100ms, 100u);

    auto again = make_test_controller();
    for (int boot = 2; boot <= 20; ++boot) {
        kelm_test::run_for(7 * kMs);
        hal_outw(0xFF28, 0);  // a program's leftovers the reset clears
        again->os->boot();
        SCOPED_TRACE(boot);
        Snapshot got = snapshot(*again);
        EXPECT_EQ(got.ticks_in_100ms, want.ticks_in_100ms) << "one tick chain";
        EXPECT_EQ(got.vectors, want.vectors);
        EXPECT_EQ(got.pic_mask, want.pic_mask);
        EXPECT_EQ(got.pio_data, want.pio_data);
        if (HasFailure()) break;
    }
}

TEST(Reset, HandlerRegistrationRefusesToWrapOntoAnEarlierHandler) {
    auto c = make_test_controller();
    FarPtr first = c->m().register_handler([] {}, false);
    for (int i = 1; i < 4096; ++i) c->m().register_handler([] {}, false);
    try {
        FarPtr wrapped = c->m().register_handler([] {}, false);
        ADD_FAILURE() << "a handler at " << wrapped.seg << ":" << wrapped.off << ", the first was at " << first.off;
    } catch (const MachineStopped& s) {
        EXPECT_EQ(s.reason, StopReason::Fault);
        EXPECT_NE(s.message.find("no room"), std::string::npos) << s.message;
    }
}

// Sends one frame to the display driver over its pins, as the library does.
void display_frame(uint16_t frame) {
    auto pin = [](int n, bool high) {
        uint16_t port = n < 16 ? 0xFF74 : 0xFF7A;
        uint16_t bit = uint16_t(1u << (n % 16));
        uint16_t v = hal_inw(port);
        hal_outw(port, high ? uint16_t(v | bit) : uint16_t(v & ~bit));
    };
    for (int b = 15; b >= 0; --b) {
        pin(5, (frame >> b) & 1);
        pin(26, true);
        pin(26, false);
    }
    pin(6, false);
    pin(6, true);
}

TEST(Reset, DisplayKeepsItsRegistersAcrossTheRestartOfAWatchdogReset) {
    auto before = make_test_controller();
    display_frame(0x017F);  // 8
    display_frame(0x02B0);  // 1.
    display_frame(0x0A03);  // dimmer than the OS sets it
    before->m().raw_write(0x9000, 0x5A);
    std::vector<uint8_t> image = reset_image(*before);
    ASSERT_EQ(before->display->text(), "81.   ");

    // The next image: built fresh, given what the reset kept, then booted.
    auto after = make_test_controller();
    ASSERT_EQ(after->display->text(), "     ");
    EXPECT_FALSE(load_reset_image(*after, std::vector<uint8_t>(image.begin(), image.end() - 1)))
        << "an image cut short";
    EXPECT_EQ(after->m().raw_read(0x9000), 0);
    ASSERT_TRUE(load_reset_image(*after, image));
    after->os->boot();
    EXPECT_EQ(after->display->text(), "81.   ") << "digits shown without the program setting them again";
    EXPECT_EQ(after->display->intensity(), 7) << "the OS's set-up still runs";
    EXPECT_EQ(after->m().raw_read(0x9000), 0x5A);
}

TEST(Reset, DisplayStaysLitThroughTheRestartOfARun) {
    // The restarted image began with a blank display until the program set it again.
    auto r = kelm_test::run_program("echo", "show\rreset\r", {.machine = "panel=on"});
    EXPECT_EQ(r.status, 70) << r.err;
    size_t reset = r.err.find("watchdog reset");
    ASSERT_NE(reset, std::string::npos) << r.err;
    size_t shown = r.err.find("display [", reset);
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(shown, 11), "display [8.") << r.err;
}

}  // namespace
