// highstash: a marker kept at the top of free memory across a watchdog reset.
#include <string>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

const char kFirstRun[] =
    "addr=7FF9:0000\n\r"
    "First time run the program(highstash.exe)\n\r"
    "set data flag and set data to \"0x12 0x34 0xAB 0xCD\"\n\r"
    "Wait WDT to reset system...";

TEST(HighStash, FirstRunWaitsForTheWatchdogAndTheNextRunFindsTheMarker) {
    // The machine restarts the program after the reset, with the RAM kept.
    auto r = run_program("highstash", "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(std::string(kFirstRun) + "addr=7FF9:0000\n\r"
                                                  "Find last data flag\n\r"
                                                  "data:0x12 0x34 0xAB 0xCD\n\r",
                         r.out));
}

TEST(HighStash, ResetCanEndTheRunInstead) {
    auto r = run_program("highstash", "", {.machine = "on-reset=exit"});
    EXPECT_EQ(r.status, 71);
    EXPECT_TRUE(SameText(kFirstRun, r.out));
    EXPECT_NE(r.err.find("watchdog reset"), std::string::npos) << r.err;
}

TEST(HighStash, BlockIsTakenAtTheTopOfWhateverMemoryIsFree) {
    // Less free memory moves the block down, and the second run still finds it.
    auto r = run_program("highstash", "", {.machine = "free=100"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t first = r.out.find("addr="), second = r.out.find("addr=", first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    std::string addr = r.out.substr(first, 16);
    EXPECT_NE(addr, "addr=7FF9:0000\n\r");
    EXPECT_EQ(r.out.substr(second, 16), addr);
    EXPECT_NE(r.out.find("data:0x12 0x34 0xAB 0xCD\n\r"), std::string::npos);
}

TEST(HighStash, NoFreeMemoryIsReported) {
    auto r = run_program("highstash", "", {.machine = "free=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("Allocate memory error!", r.out));
}

}  // namespace
