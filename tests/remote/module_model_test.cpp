// The remote-module models as the far end of a line, driven by a plain test
// port that puts frames on the line at its own rate: the answers to each
// command, checksums, addresses, the configuration command with its rate
// change, the outputs, and the machine-key settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/host/controller.h"
#include "sim/wiring/ao_module.h"
#include "sim/wiring/dio_module.h"
#include "sim/wiring/line_ends.h"
#include "sim/wiring/remote_module.h"

using namespace sim;

namespace {

// The near side of the line: sends lines, collects what comes back.
class TestPort : public LinePort {
public:
    // The port keeps a line format of its own, so a test can set fmt.baud away from the module's
    // rate and put garbage on the line. The default of 115200 is the rate at which module:ao
    // starts.
    TestPort(Machine& m, LineEnd& end, uint32_t baud = 115200) : m_(m), end_(end) {
        fmt.baud = baud;
        end_.connect(this);
    }
    void line_receive(const LineFrame& f) override {
        LineFormat::Decoded d = fmt.decode(f);
        got.push_back(d.framing_error ? '\x7F' : char(d.byte));
    }
    // Sends text and CR a frame after the other, then lets 20 ms pass; what came back, CR taken off.
    std::string ask(const std::string& text) {
        got.clear();
        Time t = m_.now();
        // A frame is handed over at its end: the clock first runs on by the frame's duration, so
        // the module gets the bytes spaced as on a real line.
        for (char ch : text + "\r") {
            LineFrame f = fmt.encode(uint8_t(ch));
            t += f.duration();
            m_.run_until(t);
            end_.on_frame(f);
        }
        // Must outlast the slowest answer, or a late one would pass for silence: 11 characters and
        // CR at 9600 baud take about 12.5 ms.
        m_.run_until(m_.now() + 20 * kMs);
        std::string s = got;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        return s;
    }
    LineFormat fmt;
    std::string got;

private:
    Machine& m_;
    LineEnd& end_;
};

// Appends the low byte of the sum as two upper-case digits; the CR is not counted. The bytes of
// !01320A40 add up to 0x1BC, so BC goes behind them.
std::string with_sum(const std::string& s) {
    unsigned sum = 0;
    for (char ch : s) sum += uint8_t(ch);
    char b[4];
    std::snprintf(b, sizeof b, "%02X", sum & 0xFF);
    return s + b;
}

class Modules : public ::testing::Test {
protected:
    void SetUp() override { c = make_test_controller(); }
    std::unique_ptr<RemoteModule> make(const std::string& setting) {
        std::string err;
        auto mod = make_module_end(c->m(), setting, "COM2", &err, -1);
        EXPECT_TRUE(mod) << err;
        return mod;
    }
    std::unique_ptr<Controller> c;
};

TEST_F(Modules, AnalogOutputAnswers) {
    auto mod = make("module:ao");
    // The cast is unchecked, so the setting above has to name this kind of module.
    auto& ao = static_cast<AoModule&>(*mod);
    TestPort port(c->m(), ao);
    struct Case {
        const char* cmd;
        const char* answer;
    } cases[] = {
        {"$012", "!01320A00"},  // address, type, rate code (115200), format byte
        {"$01M", "!01AO4"},
        {"#012+07.500", ">"},
        {"#010-03.250", ">"},
        {"#013+10.000", ">"},
        {"#011-10.001", "?01"},  // beyond the -10..+10 V range
        {"#014+01.000", "?01"},  // no channel 4
        {"#0112+05.000", "?01"},
        {"#012+7.5.0", "?01"},
        {"#012 07.500", "?01"},
        {"#01", "?01"},
        {"$01X", "?01"},
        {"$022", ""},       // another module's address
        {"!012", ""},       // not a command
        {"$012B7", "?01"},  // its checksum is off: the digits are part of the command
        {"", ""},
    };
    // One module gets all the cases in order, so the outputs checked afterwards show which values
    // were taken.
    for (const Case& k : cases) EXPECT_EQ(port.ask(k.cmd), k.answer) << k.cmd;
    EXPECT_EQ(ao.output(0), -3.25);
    EXPECT_EQ(ao.output(1), 0.0) << "refused values change nothing";
    EXPECT_EQ(ao.output(2), 7.5);
    EXPECT_EQ(ao.output(3), 10.0);
    // One entry for each of the three accepted values; the last lists all four channels, with what
    // the earlier commands left in them.
    ASSERT_EQ(ao.shown().size(), 3u);
    EXPECT_NE(ao.shown()[2].find("COM2 module 01 at "), std::string::npos);
    EXPECT_NE(ao.shown()[2].find(" ms: AO 0=-3.250 1=+0.000 2=+7.500 3=+10.000 V"), std::string::npos) << ao.shown()[2];
    EXPECT_EQ(ao.lines().size(), std::size(cases));
}

TEST_F(Modules, TypeCodeSetsTheRangeAndOnlyFormatZeroTakesValues) {
    auto mod = make("module:ao:type=31:fmt=1:addr=7F");
    auto& ao = static_cast<AoModule&>(*mod);
    TestPort port(c->m(), ao);
    EXPECT_EQ(port.ask("$7F2"), "!7F310A04");
    EXPECT_EQ(port.ask("#7F0+12.000"), "?7F") << "format 1";
    // Repeats address 7F, type 31 and rate code 0A and changes only the format byte, from 04 to
    // 00. The value refused above is then taken, so the format alone had blocked it.
    EXPECT_EQ(port.ask("%7F7F310A00"), "!7F");
    EXPECT_EQ(ao.data_format(), 0);
    EXPECT_EQ(port.ask("#7F0+12.000"), ">");
    EXPECT_EQ(port.ask("#7F1+03.999"), "?7F") << "4..20 mA";
    EXPECT_EQ(port.ask("#7F1+20.000"), ">");
    EXPECT_EQ(ao.output(0), 12.0);
    EXPECT_NE(ao.shown().back().find("mA"), std::string::npos);
}

TEST_F(Modules, ChecksumOnAnswersWithDigitsAndIgnoresBadLines) {
    auto mod = make("module:ao:cs");
    TestPort port(c->m(), *mod);
    EXPECT_EQ(port.ask(with_sum("$012")), with_sum("!01320A40"));
    EXPECT_EQ(port.ask("$012B8"), "") << "wrong sum: no answer";
    EXPECT_EQ(port.ask("$012b7"), with_sum("!01320A40")) << "either case of digits is taken";
    EXPECT_EQ(port.ask("$012"), "") << "no digits";
    EXPECT_EQ(port.ask(with_sum("#012+01.000")), with_sum(">"));
    // The sum is right but there is no channel 5: such a line is refused with ?01 and digits,
    // while a wrong sum gets silence.
    EXPECT_EQ(port.ask(with_sum("#015+01.000")), with_sum("?01"));
}

TEST_F(Modules, ConfigurationCommandMovesAddressChecksumAndRate) {
    // The refused commands must leave the module at address 01 and 115200 baud, or the valid one
    // further down would not be heard.
    auto mod = make("module:ao");
    TestPort port(c->m(), *mod);
    EXPECT_EQ(port.ask("%0101300A"), "?01") << "too short";
    EXPECT_EQ(port.ask("%0101400A00"), "?01") << "no such type";
    EXPECT_EQ(port.ask("%0101320B00"), "?01") << "no such rate";
    EXPECT_EQ(port.ask("%0101320A01"), "?01") << "bits 0, 1 and 7 of the format byte are 0";
    // New address 02, checksum on, 9600 baud: the answer still goes at the old settings.
    EXPECT_EQ(port.ask("%0102320640"), "!02");
    EXPECT_EQ(mod->address(), 0x02);
    EXPECT_TRUE(mod->checksum());
    EXPECT_EQ(mod->line_format().baud, 9600u);
    EXPECT_EQ(port.ask(with_sum("$022")), std::string()) << "115200 is garbage at 9600";
    // Leftovers of the garbage may still spoil the first line at the new rate. The query to the
    // old address goes first and ends them with its CR, so the last query starts a fresh line.
    port.fmt.baud = 9600;
    EXPECT_EQ(port.ask(with_sum("$012")), "") << "old address";
    EXPECT_EQ(port.ask(with_sum("$022")), with_sum("!02320640"));
}

TEST_F(Modules, DigitalIoReadsAndWritesItsLines) {
    // The refused writes have three digits for eight lines, the value 10 for four lines, where 0F
    // is the highest, three digits for sixteen lines, and digits that are not hex. A read answer
    // gives the outputs before the inputs, two digits each, or four with sixteen lines.
    struct Case {
        const char* setting;
        const char* write;
        const char* read_answer;
        const char* refused;
        uint16_t dout;
    } cases[] = {
        {"module:dio:di=C3", "@01A5", ">A5C3", "@011FF", 0xA5},
        {"module:dio:ch=4:di=5", "@010F", ">0F05", "@0110", 0x0F},
        {"module:dio:ch=16:di=0A0B", "@0100FF", ">00FF0A0B", "@01123", 0x00FF},
        {"module:dio:ch=16:addr=2", "@02FFFF", ">FFFF0000", "@02GG", 0xFFFF},
    };
    for (const Case& k : cases) {
        auto mod = make(k.setting);
        auto& dio = static_cast<DioModule&>(*mod);
        TestPort port(c->m(), dio);
        std::string a = "?" + std::string(k.write).substr(1, 2);
        EXPECT_EQ(port.ask(k.write), ">") << k.setting;
        EXPECT_EQ(port.ask(std::string(k.write, 3)), k.read_answer) << k.setting;
        EXPECT_EQ(port.ask(k.refused), a) << k.setting;
        // Checked after the refused write: the outputs keep the first value, and only that one
        // change was shown.
        EXPECT_EQ(dio.do_value(), k.dout) << k.setting;
        EXPECT_EQ(dio.shown().size(), 1u);
    }
    auto mod = make("module:dio");
    auto& dio = static_cast<DioModule&>(*mod);
    TestPort port(c->m(), dio);
    EXPECT_EQ(port.ask("$012"), "!01400A00");
    EXPECT_EQ(port.ask("$01M"), "!01DIO8");
    dio.set_di(0x1234);
    EXPECT_EQ(port.ask("@01"), ">0034") << "only its eight lines";
    EXPECT_EQ(dio.shown().size(), 0u) << "nothing shown before the outputs change";
}

TEST_F(Modules, BrokenFramesSpoilTheirLine) {
    auto mod = make("module:ao");
    TestPort port(c->m(), *mod);
    // At 9600 baud a bit lasts twelve of the module's bit times, so not even the CR is heard as
    // one. The line stays open and swallows the next command, though that is sent at the right
    // rate.
    port.fmt.baud = 9600;
    EXPECT_EQ(port.ask("$012"), "");
    port.fmt.baud = 115200;
    EXPECT_EQ(port.ask("$012"), "") << "the garbage spoils the line up to the next CR";
    EXPECT_EQ(port.ask("$012"), "!01320A00") << "the next line is heard";
    // The tail would be a valid command by itself; the module has to drop all 84 characters and
    // begin again after the CR.
    EXPECT_EQ(port.ask(std::string(80, '$') + "$012"), "") << "a line too long for the module";
    EXPECT_EQ(port.ask("$012"), "!01320A00");
}

TEST(ModuleSettings, WhatTheLineEndKeysTake) {
    // Some keys belong to one kind of module: ch=4 fits dio but not ao, and type= fits ao but not
    // dio. A rate stands without a key, before or after the other parts.
    struct Case {
        const char* setting;
        bool ok;
    } cases[] = {
        {"module:ao", true},
        {"module:dio", true},
        {"module:ao:9600:addr=1F:cs:type=30:fmt=3", true},
        {"module:dio:ch=16:di=FFFF:300", true},
        {"module:", false},
        {"module", false},
        {"module:xy", false},
        {"module:ao:9601", false},
        {"module:ao:addr=100", false},
        {"module:ao:type=34", false},
        {"module:ao:fmt=16", false},
        {"module:ao:ch=4", false},
        {"module:dio:ch=12", false},
        {"module:dio:di=1FF", false},  // more than its eight lines
        {"module:dio:type=32", false},
        {"module:ao:", false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(check_line_end(k.setting), k.ok) << k.setting;
        EXPECT_EQ(check_module_end(k.setting), k.ok) << k.setting;
    }
}

}  // namespace
