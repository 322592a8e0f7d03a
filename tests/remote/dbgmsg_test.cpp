// dbgmsg: the user's commands on COM1 through the serial driver, the trace on
// COM2, the silence time-out of the line reader, the quit with its pause, and
// the byte reader that the program does not call.
#include <cstring>
#include <string>

#include "lib/core/console.h"
#include "sim/processor/processor_watchdog.h"
#include "tests/remote/remote_fixture.h"
#include "tests/support/program_harness.h"

// With main renamed, the program compiles into this test and run() can call it as a plain
// function. The #undef keeps the rename from reaching the code below.
#define main dbgmsg_main
#include "demos/remote/dbgmsg.cpp"
#undef main

using namespace remote_test;
using kelm_test::SameText;

namespace {

// Must match the trace byte for byte: the silence test also takes the length of kStart as the
// index of the first byte after it.
const char kStart[] = "Debug information: Start program\n\r";
const char kQuit[] = "Debug information: Quit program\n\r";

class DbgMsg : public Remote {
protected:
    int run() {
        return run_program([] { return dbgmsg_main(0, nullptr); });
    }
};

// Commands are compared exactly: C1 in capitals and c1 with a trailing space are both unknown. The
// 120 x's come back as 99, so the other 21 are dropped up to the CR and do not become a second
// line.
TEST_F(DbgMsg, CommandsAreAnsweredOnComOneAndTracedOnComTwo) {
    std::string long_line(120, 'x');
    boot("", "c1\rC1\rc2\r\rc1 \r" + long_line + "\rq\r");
    sim::ScriptedPeer& trace = peer_on(2);
    EXPECT_EQ(run(), 0);
    std::string cut(99, 'x');
    EXPECT_TRUE(SameText(std::string(kStart) + "Debug information: Command 1\n\r" +
                             "Debug information: Unknown command : C1\n\r" + "Debug information: Command 2\n\r" +
                             "Debug information: Unknown command : c1 \n\r" +
                             "Debug information: Unknown command : " + cut + "\n\r" + kQuit,
                         trace.text()));
    EXPECT_TRUE(
        SameText("Command 1\n\rUnknown command : C1\n\rCommand 2\n\rUnknown command : c1 \n\r"
                 "Unknown command : " +
                     cut + "\n\r",
                 console()))
        << "no echo, nothing for the empty line or q";
}

TEST_F(DbgMsg, LineFeedOfTheTerminalBeginsTheNextLine) {
    // CR alone ends a line, so the first LF opens the second line and makes it an unknown command.
    // The last LF stays a partial line until 3000 silent ticks drop it, and with no q typed only
    // stop_at() ends the run.
    boot("", "c1\r\nc1\r\n");
    sim::ScriptedPeer& trace = peer_on(2);
    stop_at(5 * sim::kSec);
    EXPECT_EQ(run(), -1) << "runs until the time limit";
    EXPECT_TRUE(SameText(std::string(kStart) + "Debug information: Command 1\n\r" +
                             "Debug information: Unknown command : \nc1\n\r" +
                             "Debug information: Keyin timeout!!!\n\r",
                         trace.text()));
    EXPECT_TRUE(SameText("Command 1\n\rUnknown command : \nc1\n\rKeyin timeout!!!\n\r", console()));
}

TEST_F(DbgMsg, SilenceOfThreeThousandTicksDropsThePartialLine) {
    boot("", "c");
    sim::ScriptedPeer& trace = peer_on(2);
    Time typed = 0, quit_typed = 4 * sim::kSec;
    m().schedule(kMs, [&] { typed = m().now(); });
    // This lands about a second after the time-out. Had the c been kept, the 1 would complete c1;
    // the answer to a bare 1 shows that it was dropped.
    m().schedule(quit_typed, [this] { sim::script_console(*c).type("1\rq\r"); });
    EXPECT_EQ(run(), 0);
    Time end = m().now();
    EXPECT_TRUE(SameText(std::string(kStart) + "Debug information: Keyin timeout!!!\n\r" +
                             "Debug information: Unknown command : 1\n\r" + kQuit,
                         trace.text()));
    EXPECT_TRUE(SameText("Keyin timeout!!!\n\rUnknown command : 1\n\r", console()));
    // The time-out texts leave 3000 ticks after the c.
    size_t start_len = std::strlen(kStart);
    ASSERT_GT(trace.received.size(), start_len);
    Time timeout_at = trace.received[start_len].at;
    EXPECT_GE(timeout_at, 3000 * kMs);
    EXPECT_LE(timeout_at, 3004 * kMs);
    // q: the trace text is out before both ports close, 100 ms later.
    EXPECT_GE(end - trace.received.back().at, 90 * kMs);
    EXPECT_LE(end - quit_typed, 200 * kMs);
}

TEST_F(DbgMsg, LineReaderWaitsOnlyOnceABytesCameAndRefreshesTheWatchdogs) {
    boot();
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    sim::ScriptedPeer& far = peer_on(2);
    char buf[8];
    Time t0 = m().now();
    // The 3000 ticks do not matter here: with nothing received the reader returns 0 at once. A
    // line broken off by silence gives -1 instead, with the partial text still ended by a NUL.
    EXPECT_EQ(ReadComLine(2, buf, 8, 13, 3000), 0) << "no byte at the call";
    EXPECT_LT(m().now() - t0, kMs);

    far.send("ab");
    run_ms(1);
    uint64_t refreshes = c->wdt->refreshes();
    EXPECT_EQ(ReadComLine(2, buf, 8, 13, 50), -1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_GT(c->wdt->refreshes(), refreshes + 10) << "refreshed while it waited";

    // A slow sender never times out: the silence counts from the last byte.
    Time now = m().now();
    // Bytes 40 ms apart stay under the limit of 50 ticks though the whole line takes 400 ms. Of
    // the ten z's, seven and the NUL fill the 8-byte buffer, and 7 is returned.
    for (int i = 0; i < 10; ++i) far.send("z", now + Time(i) * 40 * kMs);
    far.send("\r", now + 400 * kMs);
    run_ms(1);
    EXPECT_EQ(ReadComLine(2, buf, 8, 13, 50), 7) << "three bytes beyond the buffer are dropped";
    EXPECT_STREQ(buf, "zzzzzzz");
}

TEST_F(DbgMsg, SilenceIsCountedAcrossTheWrapOfTheCounter) {
    boot();
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    sim::ScriptedPeer& far = peer_on(2);
    // Sixteen ticks before the counter wraps to 0, so the wait of 50 ticks crosses it; the
    // unsigned subtraction below still gives the true span.
    hal_poked(TimeTicks, 0xFFFFFFF0u);
    far.send("ab");
    run_ms(1);
    char buf[8];
    uint32_t t0 = GetTimeTicks();
    EXPECT_EQ(ReadComLine(2, buf, 8, 13, 50), -1);
    uint32_t spent = GetTimeTicks() - t0;
    EXPECT_GE(spent, 50u);
    EXPECT_LE(spent, 52u);
}

TEST_F(DbgMsg, ByteReaderCountsBytesAndTimesOutOnSilence) {
    boot();
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    sim::ScriptedPeer& far = peer_on(2);
    char buf[8];
    EXPECT_EQ(ReadComBytes(2, buf, 4, 100), 0);
    // Seven bytes: the first read takes four, the second finds 567, waits for a fourth and gives
    // up.
    far.send("1\r34567");
    run_ms(1);
    EXPECT_EQ(ReadComBytes(2, buf, 4, 100), 4);
    // Building a string from buf without a length needs a NUL in buf[4], so a full read of four
    // bytes stores five.
    EXPECT_EQ(std::string(buf), "1\r34") << "no terminator: CR is a byte";
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ReadComBytes(2, buf, 4, 100), -1);
    EXPECT_EQ(std::string(buf, 3), "567");
    EXPECT_EQ(buf[3], 'x') << "no NUL after a time-out";
}

TEST_F(DbgMsg, ConsoleServicesWorkAgainOnceComOneIsGivenBack) {
    boot("", "c1\rq\r");
    peer_on(2);
    EXPECT_EQ(run(), 0);
    // A key typed now reaches the keyboard service, and the output service reaches the terminal.
    sim::script_console(*c).type("Z");
    run_ms(2);
    // Kbhit leaves the key in place, so Getch can still return it.
    EXPECT_EQ(Kbhit() & 0xFF, 'Z');
    EXPECT_EQ(Getch() & 0xFF, 'Z');
    Puts("back\r\n");
    Print("%d\r\n", 42);
    c->os->drain_console();
    EXPECT_TRUE(SameText("Command 1\n\rback\r\n42\r\n", console()));
}

TEST(DbgMsgProgram, QuitEndsTheProgramWithTheConsoleGivenBack) {
    // Nothing is attached to COM2, so the trace has no listener and must still not hold up the
    // program.
    auto r = kelm_test::run_program("dbgmsg", "c2\rq\r", {.machine = "com2=none"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("Command 2\n\r", r.out));
}

}  // namespace
