// AO57DEMO against the analog-output module model and scripted far ends: the
// exact console text, the command lines on the wire, the reconfiguration, and
// the error lines of a module that is silent or answers otherwise.
#include <string>
#include <vector>

#include "sim/wiring/ao_module.h"
#include "sim/wiring/remote_module.h"
#include "tests/remote/remote_fixture.h"
#include "tests/support/program_harness.h"

// The demo's source is compiled into this test with its main renamed, so run() can call it as
// ao57_main and it does not clash with a main for the tests. The headers above come before the
// define so that it does not reach them.
#define main ao57_main
#include "demos/remote/AO57DEMO.cpp"
#undef main

using namespace remote_test;
using kelm_test::SameText;

namespace {

const char kTitle[] =
    "/*******************/\n\r/*    AO_57 demo   */\n\r/*    for COM port */\n\r/*  [11 Mar,2005]  */\n\r"
    "/*******************/\n\r\n\r";

// Answers are kept as the text typed, so a test can also give one that is no number, such as port
// "x". The defaults suit a plain module:ao on COM2.
struct Settings {
    std::string port = "2", baud = "115200", checksum = "0", address = "1", timeout = "100";
};

// The keys and the console text of the start questions.
std::string start_keys(const Settings& s) {
    return s.port + "\r" + s.baud + "\r" + s.checksum + "\r" + s.address + "\r" + s.timeout + "\r";
}
std::string start_text(const Settings& s) {
    return std::string(kTitle) + "Please Input Comport Number:" + s.port + "\r\n" +
           "Please Input Comport'S Baudrate:" + s.baud + "\r\n" +
           "Please Select Checksum(0:Disable or 1:Enable):" + s.checksum + "\r\n" +
           "Please Input module's address(0~256) =" + s.address + "\r\n" + "Please Input Timeout:" + s.timeout + "\r\n";
}
// The demo asks this again after each output, so the expected texts end with it: the scripted keys
// run out there.
const char kChannelPrompt[] = "Please Input Channel Number(0~3) = ";
std::string write_text(const std::string& ch, const std::string& v, const std::string& result) {
    return kChannelPrompt + ch + "\r\n" + "Please Input Value(float) = " + v + "\r\n" + result;
}
const char kOk[] = "Output success!!\n\r";

class Ao57 : public Remote {
protected:
    // KnownBaudCode keeps its value from test to test because the demo runs inside the test
    // process; -1 is put back before each test.
    void SetUp() override { KnownBaudCode = -1; }
    // Call it after boot(), since it builds on the machine m(). The fixture owns the module and
    // attach gets a bare pointer, so the reference returned is good until mod is replaced. The
    // cast needs a setting of the module:ao kind.
    sim::AoModule& module(const std::string& setting) {
        std::string err;
        mod = sim::make_module_end(m(), setting, "COM2", &err, -1);
        EXPECT_TRUE(mod) << err;
        attach(2, mod.get());
        return static_cast<sim::AoModule&>(*mod);
    }
    void run() {
        run_program([] { return ao57_main(0, nullptr); });
    }
    std::unique_ptr<sim::RemoteModule> mod;
};

// One $012 and no % line means the configuration read was as wanted. In #012+07.500 the parts are
// address 01, channel 2 and the value with sign, two digits and three decimals; zero goes out with
// a minus sign, as -00.000.
TEST_F(Ao57, ModuleAsWantedIsLeftAloneAndValuesGoOutSigned) {
    Settings s;
    boot("", start_keys(s) + "2\r7.5\r1\r-3.25\r0\r0\r3\r5\r");
    auto& ao = module("module:ao");
    run();
    EXPECT_TRUE(SameText(start_text(s) + write_text("2", "7.5", kOk) + write_text("1", "-3.25", kOk) +
                             write_text("0", "0", kOk) + write_text("3", "5", kOk) + kChannelPrompt,
                         console()));
    EXPECT_EQ(ao.lines(),
              (std::vector<std::string>{"$012", "#012+07.500", "#011-03.250", "#010-00.000", "#013+05.000"}));
    EXPECT_EQ(ao.output(1), -3.25);
    EXPECT_EQ(ao.output(3), 5.0);
}

// The fields of %0101320A00 are the present address, the new address, type 32, rate code 0A and
// format 00. Address and rate repeat the module's own (0A at 115200, 06 at 9600), while type and
// format become 32 and 00. The configuration is read twice before this line.
TEST_F(Ao57, WrongTypeOrFormatIsRewrittenKeepingAddressAndRate) {
    struct Case {
        const char* setting;
        const char* set_line;
    } cases[] = {
        {"module:ao:type=30", "%0101320A00"},
        {"module:ao:fmt=5", "%0101320A00"},
        {"module:ao:type=33:9600:addr=1", "%0101320600"},
    };
    for (const Case& k : cases) {
        Settings s;
        if (std::string(k.setting).find("9600") != std::string::npos) s.baud = "9600";
        boot("", start_keys(s) + "0\r1\r");
        auto& ao = module(k.setting);
        run();
        EXPECT_EQ(ao.lines(), (std::vector<std::string>{"$012", "$012", k.set_line, "#010+01.000"})) << k.setting;
        EXPECT_EQ(ao.type(), 0x32);
        EXPECT_EQ(ao.data_format(), 0);
        EXPECT_TRUE(SameText(start_text(s) + write_text("0", "1", kOk) + kChannelPrompt, console())) << k.setting;
        // Each case boots its own machine, so the fixture is torn down by hand between them; ao is
        // not to be used after this.
        TearDown();
    }
}

TEST_F(Ao57, ChecksumModeOnBothEnds) {
    Settings s;
    s.checksum = "1";
    boot("", start_keys(s) + "2\r7.5\r");
    auto& ao = module("module:ao:cs");
    run();
    // The two digits added are the sum of the characters modulo 256 in hex: for $012, 0x24 + 0x30
    // + 0x31 + 0x32 = 0xB7. The checksum bit in the format byte does not count as a wrong format,
    // so no % line is sent.
    EXPECT_EQ(ao.lines(), (std::vector<std::string>{"$012B7", "#012+07.5000B"})) << "format byte 40 is format 0";
    EXPECT_TRUE(SameText(start_text(s) + write_text("2", "7.5", kOk) + kChannelPrompt, console()));
}

TEST_F(Ao57, AnyNonZeroChecksumAnswerKeepsTheModulesChecksumOn) {
    // The lines carry digits for any non-zero answer, so the module is told to expect them.
    Settings s;
    s.checksum = "2";
    boot("", start_keys(s) + "0\r1\r");
    auto& ao = module("module:ao:cs:type=30");
    run();
    // The format field 40 keeps the checksum bit set; 00 would turn it off in the module while the
    // demo went on sending digits.
    EXPECT_EQ(ao.lines(), (std::vector<std::string>{"$012B7", "$012B7", "%0101320A4021", "#010+01.000FE"}));
    EXPECT_TRUE(ao.checksum());
    EXPECT_TRUE(SameText(start_text(s) + write_text("0", "1", kOk) + kChannelPrompt, console()));
}

TEST_F(Ao57, ModuleErrorsArePrintedAndTheDemoGoesOn) {
    Settings s;
    boot("", start_keys(s) + "2\r7.5\r2\r1\r2\r1\r");
    // One answer for each line sent: a good configuration, an error, a lead character that is
    // wrong for an output, and ">0", which passes as success.
    Responder& far = responder_on(2, {"!01320A00", "?01", "!01", ">0"});
    run();
    EXPECT_EQ(far.lines.size(), 4u);
    EXPECT_TRUE(SameText(start_text(s) + write_text("2", "7.5", "AO error. Error Code = -1\n\r") +
                             write_text("2", "1", "AO error. Error Code = -1\n\r") + write_text("2", "1", kOk) +
                             kChannelPrompt,
                         console()));
}

TEST_F(Ao57, SilentModuleTimesOut) {
    Settings s;
    s.timeout = "20";
    boot("", start_keys(s) + "0\r1\r");
    peer_on(2);
    run();
    // The configuration message has no line end, so the channel prompt follows on the same line.
    // The demo goes on to outputs even without a configuration.
    EXPECT_TRUE(SameText(start_text(s) + "Read Configuration Error" +
                             write_text("0", "1", "AO error. Error Code = -5\n\r") + kChannelPrompt,
                         console()));
}

TEST_F(Ao57, ChecksumOnlyOnOneEnd) {
    Settings s;
    s.checksum = "1";
    boot("", start_keys(s) + "0\r1\r");
    module("module:ao");  // answers "?01" to the line with digits, without digits of its own
    run();
    // With the checksum off, ?01 gives -1; here the answer lacks its digits and the result is -14
    // instead.
    EXPECT_TRUE(SameText(start_text(s) + "Read Configuration Error" +
                             write_text("0", "1", "AO error. Error Code = -14\n\r") + kChannelPrompt,
                         console()));
}

TEST_F(Ao57, ShortConfigurationAnswerIsNoConfiguration) {
    Settings s;
    boot("", start_keys(s) + "0\r1\r");
    Responder& far = responder_on(2, {"!01", ">"});
    run();
    // Without a usable configuration nothing is rewritten: no % line stands between the read and
    // the output.
    EXPECT_EQ(far.lines, (std::vector<std::string>{"$012", "#010+01.000"}));
    EXPECT_TRUE(
        SameText(start_text(s) + "Read Configuration Error" + write_text("0", "1", kOk) + kChannelPrompt, console()));
}

TEST_F(Ao57, SecondReadFailingGivesBackTheRateCodeOfTheFirst) {
    Settings s;
    boot("", start_keys(s) + "0\r1\r");
    // The first answer gives type 30, rate code 07 and format 00. The second read fails, yet the %
    // line is still sent, with that 07.
    Responder& far = responder_on(2, {"!01300700", "", "!01", ">"});
    run();
    EXPECT_EQ(far.lines, (std::vector<std::string>{"$012", "$012", "%0101320700", "#010+01.000"}));
    EXPECT_TRUE(SameText(
        start_text(s) + "Receive Default Command error!!\n\r" + write_text("0", "1", kOk) + kChannelPrompt, console()));
}

TEST_F(Ao57, SecondAnswerOfAnotherKindIsReported) {
    Settings s;
    boot("", start_keys(s) + "0\r1\r");
    Responder& far = responder_on(2, {"!01300700", "?01", "!01", ">"});
    run();
    EXPECT_EQ(far.lines, (std::vector<std::string>{"$012", "$012", "%0101320700", "#010+01.000"}));
    // An error answer to the second read gets a different message from a failed read, but the %
    // line is the same.
    EXPECT_TRUE(SameText(start_text(s) + "Default Baudrate error!\n\r" + write_text("0", "1", kOk) + kChannelPrompt,
                         console()));
}

TEST_F(Ao57, CommandTooLongForItsBufferIsNotSent) {
    Settings s;
    // In the usual pattern 1e12 would make #010+1000000000000.000, 22 characters against the 11 of
    // #010+01.000. The demo reports the refusal and asks for the next channel.
    boot("", start_keys(s) + "0\r1e12\r999999\r100000\r");
    auto& ao = module("module:ao");
    run();
    EXPECT_EQ(ao.lines(), (std::vector<std::string>{"$012"}));
    EXPECT_TRUE(SameText(start_text(s) + write_text("0", "1e12", "AO error. Error Code = -1\n\r") +
                             write_text("999999", "100000", "AO error. Error Code = -1\n\r") + kChannelPrompt,
                         console()));
}

TEST_F(Ao57, AnswersThatDoNotScanCountAsZero) {
    Settings s;
    s.port = "x";
    boot("", start_keys(s) + "a\rb\r");
    auto& ao = module("module:ao");
    run();
    EXPECT_TRUE(ao.lines().empty()) << "port 0 is no port";
    EXPECT_TRUE(SameText(start_text(s) + "Read Configuration Error" +
                             write_text("a", "b", "AO error. Error Code = -1\n\r") + kChannelPrompt,
                         console()));
}

// The built program with its own machine: the module on COM2 shows its outputs.
TEST(Ao57Program, DefaultMachineHasTheModuleOnCom2) {
    auto r = kelm_test::run_program("AO57DEMO", "2\r115200\r0\r1\r100\r2\r7.5\r");
    // None of the typed answers quits; status 70 goes with the keys running out at the channel
    // prompt.
    EXPECT_EQ(r.status, 70) << r.err;
    Settings s;
    EXPECT_TRUE(SameText(start_text(s) + write_text("2", "7.5", kOk) + kChannelPrompt, r.out));
    EXPECT_NE(r.err.find("COM2: remote module AO4 at address 01, 115200 baud 8N1, checksum off\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" ms: AO 0=+0.000 1=+0.000 2=+7.500 3=+0.000 V\n"), std::string::npos) << r.err;
}

TEST(Ao57Program, ModuleOnAnExpansionPort) {
    auto r = kelm_test::run_program("AO57DEMO", "3\r9600\r1\r5\r100\r0\r-1.5\r",
                                    {.machine = "com2=none,com3=module:ao:9600:cs:addr=05:type=30"});
    EXPECT_EQ(r.status, 70) << r.err;
    // These settings feed the expected text alone, so they have to agree with the keys spelled out
    // above, the default timeout of 100 included.
    Settings s;
    s.port = "3";
    s.baud = "9600";
    s.checksum = "1";
    s.address = "5";
    EXPECT_TRUE(SameText(start_text(s) + write_text("0", "-1.5", kOk) + kChannelPrompt, r.out));
    // The time that stands between this piece and the next is left out of the match.
    EXPECT_NE(r.err.find("COM3 module 05 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms: AO 0=-1.500 1=+0.000 2=+0.000 3=+0.000 V\n"), std::string::npos)
        << "set to -10..+10 V first: " << r.err;
}

}  // namespace
