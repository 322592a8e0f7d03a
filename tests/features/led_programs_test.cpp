// LED, ledtick and ledcount with scripted keys: their console text, and what
// the LED and the display show over virtual time, read from the panel's
// lines (panel=on writes one line per settled change on standard error).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

struct PanelState {
    long ms;
    bool lit;
    std::string display;
};

std::vector<PanelState> panel_states(const std::string& err) {
    std::vector<PanelState> v;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        long ms;
        char led;
        char disp[32];
        if (std::sscanf(line.c_str(), "panel at %ld ms: LED (%c)  display [%31[^]]]", &ms, &led, disp) == 3)
            v.push_back({ms, led == '*', disp});
    }
    return v;
}

const char kBanner[] = "\n\rTest DelayMs() ...\n\rNow LED must flash once every second\n\rPress 'q' to quit\n\r";

class BlinkProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(BlinkProgram, BlinksAtHalfASecondUntilLowerCaseQ) {
    // Q is no quit key: the program still runs when the time limit ends it.
    auto r = run_program(GetParam(), "Q", {.machine = "panel=on,time-limit=4"});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_TRUE(SameText(kBanner, r.out));
    auto s = panel_states(r.err);
    ASSERT_GE(s.size(), 8u) << r.err;
    EXPECT_FALSE(s[0].lit) << "off before the first phase";
    for (size_t i = 1; i < s.size(); ++i) {
        EXPECT_NE(s[i].lit, s[i - 1].lit);
        if (i >= 2) {
            long phase = s[i].ms - s[i - 1].ms;
            EXPECT_GE(phase, 495) << r.err;
            EXPECT_LE(phase, 505) << r.err;
        }
    }
    EXPECT_NEAR(s[1].ms, 500, 20) << "the first phase is off";
}

TEST_P(BlinkProgram, QuitsAfterOneMorePhaseAndLeavesTheLedOn) {
    // q arrives in the first on phase and is seen at the start of the next
    // pass: one more wait, the toggle to off, then the LED is switched on.
    auto r = run_program(GetParam(), "q", {.machine = "panel=on,key-delay=700"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(kBanner, r.out));
    auto s = panel_states(r.err);
    ASSERT_EQ(s.size(), 4u) << r.err;
    EXPECT_FALSE(s[0].lit);
    EXPECT_TRUE(s[1].lit);
    EXPECT_FALSE(s[2].lit);
    EXPECT_TRUE(s[3].lit);
    EXPECT_NEAR(s[3].ms, 1500, 20) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Features, BlinkProgram, ::testing::Values("LED", "ledtick"));

TEST(LedCount, CountsIiiAEOnTheDisplayWithTheLedOnForEvenDigits) {
    auto r = run_program("ledcount", "", {.machine = "panel=on,time-limit=6"});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_EQ(r.out, "") << "it prints nothing";
    auto s = panel_states(r.err);
    ASSERT_GE(s.size(), 12u) << r.err;
    for (size_t i = 0; i < 12; ++i) {
        int d = int(i % 10);
        std::string want = std::to_string(d) + " " + std::to_string(d) + " " + std::to_string(d) + " A.E.";
        EXPECT_EQ(s[i].display, want) << "step " << i;
        EXPECT_EQ(s[i].lit, d % 2 == 0) << "step " << i;
        if (i > 0) {
            EXPECT_NEAR(s[i].ms - s[i - 1].ms, 500, 5) << "step " << i;
        }
    }
    EXPECT_NE(r.err.find("intensity 7"), std::string::npos) << "the OS's set-up stays in force";
}

TEST(LedCount, EndsAtOnceOnQOrLowerCaseQ) {
    for (const char* key : {"q", "Q"}) {
        auto r = run_program("ledcount", key, {.machine = "panel=on,key-delay=1700"});
        EXPECT_EQ(r.status, 0) << key << r.err;
        EXPECT_EQ(r.out, "");
        auto s = panel_states(r.err);
        ASSERT_FALSE(s.empty()) << r.err;
        EXPECT_EQ(s.back().display, "4 4 4 A.E.") << key << r.err;
        EXPECT_TRUE(s.back().lit);
    }
    // Any other key is read and ignored.
    auto r = run_program("ledcount", "x", {.machine = "panel=on,time-limit=2"});
    EXPECT_EQ(r.status, 72) << r.err;
}

}  // namespace
