// com2term: the banner's baud rate, typed lines on the wire with and without
// their checksum, reply lines shown and checked, the reply time-out, the
// editing keys and the line limits. Keys come 600 virtual ms apart, so that
// each reply or time-out lands between two keys.
#include <string>
#include <vector>

#include "tests/remote/remote_fixture.h"
#include "tests/support/program_harness.h"

#define main com2term_main
#include "demos/remote/com2term.cpp"
#undef main

using namespace remote_test;
using kelm_test::SameText;

namespace {

class Com2Term : public Remote {
protected:
    void start(const std::string& keys, int key_delay = 600) {
        boot("key-delay=" + std::to_string(key_delay), keys);
        ReplyLen = 0;
        bLineReady = 0;
        KeyLen = 0;
        bCheckSum = 0;
        bWaitReply = 0;
        bTimedOut = 0;
    }
    int run() {
        return run_program([] {
            char name[] = "com2term", rate[] = "115200";
            char* argv[] = {name, rate, nullptr};
            return com2term_main(2, argv);
        });
    }
};

const char kBanner[] = "COM2,115200,N,8,1\n\r";

TEST_F(Com2Term, LinesGoOutAndRepliesAreShown) {
    struct Case {
        const char* keys;
        std::vector<std::string> replies;
        std::string wire;
        std::string shown;  // after the banner and the echo of the keys
    } cases[] = {
        {"$012\rq", {"!01"}, "$012\r", "$012\r\n!01\r\n"},
        {"s$012\rq", {"!0182"}, "$012B7\r", "\n\rCheckSum=1\n\r$012\r\n!01\r\n"},
        {"s$012\rq", {"!0100"}, "$012B7\r", "\n\rCheckSum=1\n\r$012\r\n!01!!! Checksum error !!! (82)-->00\r\n"},
        {"s$012\rq", {"*2a"}, "$012B7\r", "\n\rCheckSum=1\n\r$012\r\n*\r\n"},  // either case
        {"s$012\rq", {"5"}, "$012B7\r", "\n\rCheckSum=1\n\r$012\r\n!!! Checksum error !!! (00)-->5\r\n"},
        {"s$012\rq", {"\x01"}, "$012B7\r", "\n\rCheckSum=1\n\r$012\r\n!!! Checksum error !!! (00)-->\x01\r\n"},
        {"ss$01M\rq", {"!01AO4"}, "$01M\r", "\n\rCheckSum=1\n\r\n\rCheckSum=0\n\r$01M\r\n!01AO4\r\n"},
        {"$0x\b1M\rq", {"!01AO4"}, "$01M\r", "$0x\b1M\r\n!01AO4\r\n"},
    };
    for (const Case& k : cases) {
        start(k.keys);
        Responder& far = responder_on(2, k.replies);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(far.text(), k.wire) << k.keys;
        EXPECT_TRUE(SameText(kBanner + k.shown, console())) << k.keys;
        EXPECT_EQ(UserTimerState.bInstalled, 0) << "tick hooks given back";
        TearDown();
    }
}

TEST_F(Com2Term, EmptyLineSendsNothingAndTimesOut) {
    start("ab\b\b\rq");
    Responder& far = responder_on(2, {});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(far.text(), "");
    EXPECT_TRUE(SameText(std::string(kBanner) + "ab\b\b\r\n !!! Timeout !!! \n\r", console()));
}

TEST_F(Com2Term, TimeOutAfterFiveHundredTicksAndALateReplyIsStillShown) {
    start("$012\r", 0);
    Responder& far = responder_on(2, {"!01"}, 700 * kMs);
    // Watch the console: the time-out text must come between 500 and 503 ms after the line went.
    Time sent = 0, timed_out = 0;
    far.on_receive = [&, inner = far.on_receive](const sim::ScriptedPeer::Rx& rx) {
        if (rx.byte == '\r') sent = m().now();
        inner(rx);
    };
    m().schedule(2 * sim::kSec, [this] { sim::script_console(*c).type("q"); });
    for (int ms = 1; ms < 1500; ++ms)
        m().schedule(Time(ms) * kMs, [this, &timed_out] {
            if (!timed_out && console().find("Timeout") != std::string::npos) timed_out = m().now();
        });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(SameText(std::string(kBanner) + "$012\r\n !!! Timeout !!! \n\r!01\r\n", console()));
    ASSERT_GT(sent, 0u);
    EXPECT_GE(timed_out - sent, 500 * kMs);
    EXPECT_LE(timed_out - sent, 504 * kMs);
}

TEST_F(Com2Term, RepliesInQuickSuccessionAreAllShown) {
    // Lines that come while the one before is being printed start the next line; none is lost.
    start("$01M\rq");
    std::string burst;
    for (int i = 0; i < 6; ++i) burst += std::string(i ? "\r" : "") + "!0" + std::to_string(i) + "ABCDEFGHIJ";
    Responder& far = responder_on(2, {burst});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(far.text(), "$01M\r");
    std::string shown;
    for (int i = 0; i < 6; ++i) shown += "!0" + std::to_string(i) + "ABCDEFGHIJ\r\n";
    EXPECT_TRUE(SameText(std::string(kBanner) + "$01M\r\n" + shown, console()));
}

TEST_F(Com2Term, LinesStopAtSeventyNineCharacters) {
    std::string long_reply(100, 'r');
    start(std::string(85, 'x') + "\r", 0);
    Responder& far = responder_on(2, {long_reply});
    m().schedule(500 * kMs, [this] { sim::script_console(*c).type("q"); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(far.text(), std::string(79, 'x') + "\r");
    EXPECT_TRUE(
        SameText(std::string(kBanner) + std::string(79, 'x') + "\r\n" + std::string(79, 'r') + "\r\n", console()));
}

TEST(Com2TermProgram, BaudRateFromTheArgument) {
    struct Case {
        std::vector<std::string> args;
        const char* banner;
    } cases[] = {
        {{}, "COM2,9600,N,8,1\n\r"},         {{"300"}, "COM2,9600,N,8,1\n\r"},    {{"1199"}, "COM2,9600,N,8,1\n\r"},
        {{"1200"}, "COM2,1200,N,8,1\n\r"},   {{"19200"}, "COM2,19200,N,8,1\n\r"}, {{"115200"}, "COM2,115200,N,8,1\n\r"},
        {{"115201"}, "COM2,9600,N,8,1\n\r"}, {{"fast"}, "COM2,9600,N,8,1\n\r"},
    };
    for (const Case& k : cases) {
        auto r = kelm_test::run_program("com2term", "q", {.args = k.args});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(SameText(k.banner, r.out));
    }
}

TEST(Com2TermProgram, TalksToTheModuleOfItsMachineAtTheFortyMegahertzConstant) {
    // The default machine has a module at 9600 on COM2; on an 80 MHz controller
    // the program, which does not set its constants, runs COM2 at twice the rate.
    auto r = kelm_test::run_program("com2term", "$01M\rq", {.machine = "key-delay=600"});
    EXPECT_TRUE(SameText("COM2,9600,N,8,1\n\r$01M\r\n!01AO4\r\n", r.out)) << r.err;
    r = kelm_test::run_program("com2term", "$01M\rq", {.machine = "key-delay=600,clock=80"});
    EXPECT_TRUE(SameText("COM2,9600,N,8,1\n\r$01M\r\n !!! Timeout !!! \n\r", r.out)) << r.err;
}

// q typed while COM2 is still sending the line before: the program gives COM2 back mid-send and
// returns, and the run ends with the program's status, neither a watchdog reset nor a restart.
TEST(Com2TermRun, QuitWhileCom2IsStillSendingEndsWithTheProgramsStatus) {
    for (const char* on_reset : {"exit", "restart"}) {
        auto r = kelm_test::run_program("com2term", "AB\rq",
                                        {.machine = std::string("on-reset=") + on_reset, .timeout_seconds = 20});
        EXPECT_EQ(r.status, 0) << on_reset << ": " << r.err;
        EXPECT_TRUE(SameText("COM2,9600,N,8,1\n\rAB\r\n", r.out)) << on_reset;
    }
}

}  // namespace
