// RIOMXDEMO and modquery: the exact console text, the command lines with the
// masked DO values, the read-back taken apart by the number of channels, the
// error lines; and the module-name query with and without a module on COM2.
#include <string>
#include <vector>

#include "sim/wiring/dio_module.h"
#include "sim/wiring/remote_module.h"
#include "tests/remote/remote_fixture.h"
#include "tests/support/program_harness.h"

// Compiles the demo's source into this test with its main renamed, so that it can run in-process
// on the controller the fixture boots. One Settings value yields both the keystrokes queued at
// boot and the console text expected back, which keeps the two in step. The demo asks for data
// again after each round, and the machine stops it there once the keys run out, so the expected
// texts end on a bare data prompt. The far end on COM2 is a simulated module or a Responder with
// fixed replies, and the lines it recorded show what was sent.
#define main riomx_main
#include "demos/remote/RIOMXDEMO.cpp"
#undef main

using namespace remote_test;
using kelm_test::SameText;

namespace {

const char kTitle[] =
    "/*********************/\n\r/*    RIOMX_DIO demo */\n\r/*    for Com Port   */\n\r/*    [11 Mar,2005]  */\n\r"
    "/*********************/\n\r\n\r";
const char kDataPrompt[] = "Please Input DO Data(Hex) = ";

// Kept as strings because each value is both typed and expected back as its echo, character for
// character.
struct Settings {
    std::string port = "2", baud = "115200", checksum = "0", address = "2", channels = "8", timeout = "100";
};
std::string start_keys(const Settings& s) {
    return s.port + "\r" + s.baud + "\r" + s.checksum + "\r" + s.address + "\r" + s.channels + "\r" + s.timeout + "\r";
}
// The prompts must stay in the order in which start_keys types the answers. An echoed answer ends
// in \r\n, while the demo's own lines end in \n\r.
std::string start_text(const Settings& s) {
    return std::string(kTitle) + "Please Input Comport Number:" + s.port + "\r\n" +
           "Please Input Comport'S Baudrate:" + s.baud + "\r\n" +
           "Please Select Checksum(0:Disable or 1:Enable):" + s.checksum + "\r\n" +
           "Please Input module's address(0~256) =" + s.address + "\r\n" +
           "Please Input Total DO Channel Number =" + s.channels + "\r\n" + "Please Input Timeout:" + s.timeout +
           "\r\n";
}
std::string round_text(const std::string& typed, const std::string& write, const std::string& read) {
    return kDataPrompt + typed + "\r\n" + write + read;
}
const char kWriteOk[] = "DO output OK!\n\r";
// Takes the digits as the demo prints them, without leading zeros: an input of 0A0B is expected as
// A0B.
std::string values(const char* dout, const char* di) {
    return std::string("DO data= ") + dout + "\n\rDI data= " + di + "\n\r";
}

class Riomx : public Remote {
protected:
    // The status is dropped because a demo stopped for want of keys has none of its own; the tests
    // judge it by the lines sent and the console.
    void run() {
        run_program([] { return riomx_main(0, nullptr); });
    }
};

// The channel count sets both the mask and the width of the value sent. With 8 channels 1FF
// becomes FF in two digits, with 16 channels 100FF becomes 00FF in four, and with 0 channels
// nothing passes the mask, so 00 goes out.
TEST_F(Riomx, WritesMaskedValuesAndReadsThemBackFromTheModule) {
    struct Case {
        const char* channels;
        const char* module;
        const char* typed;
        const char* line;
        const char* dout;
        const char* di;
    } cases[] = {
        {"8", "module:dio:addr=2:di=C3", "1FF", "@02FF", "FF", "C3"},  // masked to the eight lines
        {"8", "module:dio:addr=2:di=C3", "a5", "@02A5", "A5", "C3"},
        {"4", "module:dio:addr=2:ch=4:di=5", "F", "@020F", "F", "5"},
        {"16", "module:dio:addr=2:ch=16:di=0A0B", "100FF", "@0200FF", "FF", "A0B"},
        {"0", "module:dio:addr=2", "FF", "@0200", "0", "0"},
    };
    for (const Case& k : cases) {
        Settings s;
        s.channels = k.channels;
        boot("", start_keys(s) + k.typed + "\r");
        std::string err;
        auto mod = sim::make_module_end(m(), k.module, "COM2", &err, -1);
        ASSERT_TRUE(mod) << err;
        attach(2, mod.get());
        run();
        EXPECT_EQ(mod->lines(), (std::vector<std::string>{k.line, "@02"})) << k.module;
        EXPECT_TRUE(
            SameText(start_text(s) + round_text(k.typed, kWriteOk, values(k.dout, k.di)) + kDataPrompt, console()))
            << k.module;
        // Gives back a port the stopped demo left open while this pass's module still exists, and
        // resets the library before the next boot.
        TearDown();
    }
}

// The answer holds the outputs first, then the inputs, at two digits each up to 8 channels and
// four each above. So >0F05 gives F and 5 for 4 channels, and >00FF0A0B gives FF and A0B for 12.
TEST_F(Riomx, ReadAnswerIsTakenApartByTheChannelCount) {
    struct Case {
        const char* channels;
        const char* answer;
        const char* write_line;
        std::string read;
    } cases[] = {
        {"4", ">0F05", "@0201", values("F", "5")},
        {"8", ">A5C3", "@0201", values("A5", "C3")},
        {"12", ">00FF0A0B", "@020001", values("FF", "A0B")},
        {"16", ">00FF0A0B77", "@020001", values("FF", "A0B")},  // digits after the value are not read
        {"8", "?02", "@0201", "Reading DIO receive response error. Error Code = -1\n\r"},
        {"8", ">", "@0201", "Reading DIO receive response error. Error Code = -1\n\r"},  // no digits, no values
        {"8", ">ZZ", "@0201", "Reading DIO receive response error. Error Code = -1\n\r"},
    };
    for (const Case& k : cases) {
        Settings s;
        s.channels = k.channels;
        boot("", start_keys(s) + "1\r");
        // The first reply accepts the write, so only the answer to the read varies.
        Responder& far = responder_on(2, {">", k.answer});
        run();
        EXPECT_EQ(far.lines, (std::vector<std::string>{k.write_line, "@02"})) << k.answer;
        EXPECT_TRUE(SameText(start_text(s) + round_text("1", kWriteOk, k.read) + kDataPrompt, console())) << k.answer;
        TearDown();
    }
}

// Three rounds use up the six replies in write, read order. A wrong sum gives -14 and silence
// gives -5. A right sum behind the wrong lead character gives -1: ?02A1 adds up, as 0x3F + 0x30 +
// 0x32 = 0xA1, but does not start with >. In >A5C3 the C3 is taken as the sum, where 0x3E + 0x41 +
// 0x35 makes B4. The last reply sums to 0x101, so its 01 fits and 00 and 03 are the values.
TEST_F(Riomx, ErrorsOfBothCallsAndTheChecksum) {
    Settings s;
    s.checksum = "1";
    s.timeout = "30";
    boot("", start_keys(s) + "3\r3\r3\r");
    // An answer with a wrong sum, a silent module, an answer of another kind.
    Responder& far = responder_on(2, {">00", "", "?02A1", ">A5C3", "!0283", ">000301"});
    run();
    // Stops the test here if lines are missing, since the indexing below would run past the end.
    ASSERT_EQ(far.lines.size(), 6u);
    EXPECT_EQ(far.lines[0], "@020305") << "0x40 + 0x30 + 0x32 + 0x30 + 0x33 = 0x105";
    EXPECT_EQ(far.lines[1], "@02A2");
    EXPECT_TRUE(SameText(
        start_text(s) +
            round_text("3", "Writing DO receive response error. Error Code = -14\n\r",
                       "Reading DIO receive response error. Error Code = -5\n\r") +
            round_text("3", "Writing DO receive response error. Error Code = -1\n\r",
                       "Reading DIO receive response error. Error Code = -14\n\r") +
            round_text("3", "Writing DO receive response error. Error Code = -1\n\r", values("0", "3")) + kDataPrompt,
        console()));
}

TEST(RiomxProgram, DefaultMachineHasTheModuleOnCom2) {
    auto r = kelm_test::run_program("RIOMXDEMO", "2\r115200\r0\r1\r8\r100\r5A\r");
    EXPECT_EQ(r.status, 70) << r.err;
    Settings s;
    s.address = "1";
    EXPECT_TRUE(SameText(start_text(s) + round_text("5A", kWriteOk, values("5A", "0")) + kDataPrompt, r.out));
    EXPECT_NE(r.err.find(" ms: DO=5A\n"), std::string::npos) << r.err;
}

// Without a usable answer the program still prints its label and ends with status 0, so only the
// empty text after InBuf= tells the cases apart.
TEST(Modquery, AsksTheModuleAtAddressOneForItsName) {
    struct Case {
        const char* machine;
        const char* out;
    } cases[] = {
        {"", "InBuf=!01AO4"},
        {"com2=module:dio:ch=16", "InBuf=!01DIO16"},
        {"com2=module:ao:addr=2", "InBuf="},
        {"com2=none", "InBuf="},
        {"com2=module:ao:cs", "InBuf="},  // the module wants its checksum
    };
    for (const Case& k : cases) {
        auto r = kelm_test::run_program("modquery", "", {.machine = k.machine});
        EXPECT_EQ(r.status, 0) << k.machine << r.err;
        EXPECT_TRUE(SameText(k.out, r.out)) << k.machine;
    }
}

// The reply is sent 150 ms after the query, beyond the 100 ticks allowed, so the call must return
// -5 rather than the name.
TEST_F(Remote, ModqueryGivesUpAfterOneHundredTicks) {
    boot();
    Responder& far = responder_on(2, {"!01LATE"}, 150 * kMs);
    uint32_t t0 = GetTimeTicks();
    EXPECT_EQ(run_program([] {
                  char buf[8] = {};
                  // the program itself, without its exit
                  InitLib();
                  // InitLib has to run before this, as the baud rate divisor is worked out from
                  // the clock constants it sets.
                  InstallCom_2(115200, 8, 0, 0);
                  SendCmdLine(2, "$01M", 0);
                  int r = ReceiveReplyLine(2, buf, 8, 100, 0);
                  RestoreCom_2();
                  return r;
              }),
              -5);
    // The span also covers opening and closing the port and sending the query, hence the few ticks
    // allowed above the timeout.
    uint32_t spent = GetTimeTicks() - t0;
    EXPECT_GE(spent, 101u);
    EXPECT_LE(spent, 104u);
    // Shows that the query did arrive whole, so the -5 comes from the late reply and not from a
    // failed send.
    EXPECT_EQ(far.lines, (std::vector<std::string>{"$01M"}));
}

}  // namespace
