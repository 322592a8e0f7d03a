// The program harness and the run-time ends of a run: exact console text,
// exit status, the end of scripted input, and refused machine settings.
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

TEST(EchoProgram, EchoesLinesAndExitsWithStatus) {
    auto r = run_program("echo", "hello\rexit 5\r", {.args = {"one"}});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(SameText("echo test program\r\narg 1: one\r\n> hello\r\nyou typed [hello]\r\n> exit 5\r\n", r.out));
}

TEST(EchoProgram, EndsClearlyWhenKeysRunOut) {
    auto r = run_program("echo", "abc");
    EXPECT_EQ(r.status, 70);
    EXPECT_TRUE(SameText("echo test program\r\n> abc", r.out));
    EXPECT_NE(r.err.find("console input ended"), std::string::npos) << r.err;
}

TEST(EchoProgram, TickCounterAdvancesInVirtualTime) {
    auto r = run_program("echo", "wait\rexit 0\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("waited\r\n"), std::string::npos);
}

TEST(EchoProgram, RefusesUnknownAndMalformedSettings) {
    struct Case {
        const char* machine;
        const char* names;
    } cases[] = {
        {"colour=red", "'colour'"},
        {"clock=33", "'clock'"},
        {"clock", "'clock'"},
        {"type=0x1FF", "'type'"},
        {"state=", "'state'"},  // not the root folder
        {"state=/dev/null/kelm", "'/dev/null/kelm'"},
        {"time-limit=18446745", "'time-limit'"},        // would wrap the virtual clock and stop at once
        {"mux-settle=99999999999999", "'mux-settle'"},  // would wrap in picoseconds
    };
    for (const Case& c : cases) {
        auto r = run_program("echo", "exit 0\r", {.machine = c.machine});
        EXPECT_EQ(r.status, 64) << c.machine;
        EXPECT_EQ(r.out, "") << c.machine;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    }
}

TEST(EchoProgram, ConsoleIsCleanAtEveryClock) {
    // The OS sets the console divisor for the real clock.
    for (const char* clk : {"clock=20", "clock=40", "clock=80"}) {
        auto r = run_program("echo", "exit 0\r", {.machine = clk});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(SameText("echo test program\r\n> exit 0\r\n", r.out)) << clk;
    }
}
