// The DIO items of the serial-board demos with DI and DO lines (Q235, Q236,
// Q241, Q242) against the simulated boards: inputs switched on from outside,
// the DO-to-DI loopback plug with wires taken out, and what the DO lines
// show on the panel.
#include <cctype>
#include <cstdio>
#include <string>

#include "tests/serialboards/serial_demo_test_text.h"
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;
using namespace serialboard_text;

namespace {

// What one demo program prints and which items it offers, so the same test steps can drive all
// four. The strings keep each program's own line ends, as some use \r\n and others \n\r.
struct DioProgram {
    const char* name;
    std::string banner, menu, after, quit;
    // Menu numbers of the items; 0 where the program has none.
    int didotest, read_all_di, read_one_di, write_all, write_one, readback_all, readback_one;
    // Highest channel numbers, not counts: 3 means four lines, and -1 means that the board has no
    // inputs.
    int max_di, max_do;
    // write_one_eol is the line end after the channel and status prompt, which Q235 and Q236 print
    // differently.
    std::string di_prompt, value_prompt, output_fmt, readback_fmt, write_one_eol;
};

const DioProgram kQ235{"Q235DEMO",
                       Banner("Kelm-R4 + Q235", "\r\n", "\n\r"),
                       kQ235Menu,
                       "\r\n",
                       "9",
                       1,
                       2,
                       3,
                       4,
                       5,
                       6,
                       7,
                       3,
                       3,
                       "Please select inport channel(0~3): ",
                       "Please input Output value(0 ~ 0x0f): ",
                       "Output value=> 0x%02x\r\n\r\n",
                       "Digital Output ReadBack=> 0x%02x\r\n\r\n",
                       "\r\n"};
const DioProgram kQ236{"Q236DEMO",
                       Banner("Kelm-R4 + Q236", "\r\n", "\r\n"),
                       kQ236Menu,
                       "\r\n",
                       "9",
                       1,
                       2,
                       3,
                       4,
                       5,
                       6,
                       7,
                       3,
                       3,
                       "Please select inport channel(0~3): ",
                       "Please input Output value(0 ~ 0x0f): ",
                       "Output value=> 0x%02x\r\n\r\n",
                       "Digital Output ReadBack=> 0x%02x\r\n\r\n",
                       "\n\r"};
// Outputs only: the three input items are 0 and must not be chosen. Eight DO lines, with values
// shown as four hex digits.
const DioProgram kQ241{"Q241DEMO",
                       Banner("Kelm-R4 + Q241", "\r\n", "\r\n"),
                       kQ241Menu,
                       "\r\n",
                       "6",
                       0,
                       0,
                       0,
                       1,
                       2,
                       3,
                       4,
                       -1,
                       7,
                       "",
                       "Please input Output value(0 ~ 0x00ff): ",
                       "Output value=> 0x%04x\r\n\r\n",
                       "Digital Output ReadBack=> 0x%04x\r\n\r\n",
                       "\r\n"};
// One input and two outputs. There is no DO-to-DI test item, and quitting takes the two-digit
// entry 11.
const DioProgram kQ242{"Q242DEMO",
                       Banner("Kelm-T2 + Q242", "\n\r", "\n\r"),
                       kQ242Menu,
                       "\n\r",
                       "11",
                       0,
                       1,
                       2,
                       3,
                       4,
                       5,
                       6,
                       0,
                       1,
                       "Please select inport channel(0): ",
                       "Please input Output value(0 ~ 0x03): ",
                       "Output value=> 0x%02x\r\n\r\n",
                       "Digital Output ReadBack=> 0x%02x\r\n\r\n",
                       "\n\r"};

// Puts one number into a message text. The buffer cuts anything beyond 159 characters.
std::string Fill(const std::string& f, long v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f.c_str(), v);
    return buf;
}

// The operator's side of one run of a DIO program.
struct Operator {
    // Held by reference, so the program record must outlive the Operator; the tests pass the
    // constants above.
    const DioProgram& p;
    // Collects both sides of the dialogue: the keys to feed in and the output expected in return.
    // The methods below only extend this script, and the program itself starts in run().
    Session s;
    explicit Operator(const DioProgram& prog) : p(prog) { s.show(p.banner); }

    // The menu is printed again before each choice, so each step begins with it.
    void choose(int item) { s.show(p.menu).type(std::to_string(item)).show(p.after); }
    // After each item the program waits for a key before it returns to the menu.
    void pause() { s.show(kPlease).key(); }
    void didotest(const std::string& result) {
        choose(p.didotest);
        s.show(result);
        pause();
    }
    void read_all_di(int value) {
        choose(p.read_all_di);
        s.show(Fill("Input value=> 0x%02x\r\n\r\n", value));
        pause();
    }
    void read_one_di(const std::string& ch, const std::string& result) {
        choose(p.read_one_di);
        s.show(p.max_di > 0 ? Fill(p.di_prompt, p.max_di) : p.di_prompt).type(ch).show(result);
        pause();
    }
    // echoed is the number as the operator entered it. What reaches the lines can differ and is
    // checked with readback_all().
    void write_all(const std::string& typed, long echoed) {
        choose(p.write_all);
        s.show(p.value_prompt).type(typed).show(Fill(p.output_fmt, echoed));
        pause();
    }
    // typed holds channel and status in one entry, such as "3 1".
    void write_one(const std::string& typed, const std::string& result) {
        choose(p.write_one);
        s.show(Fill("Please select outport channel(0~%d) and status(0:OFF, 1:ON)", p.max_do) + p.write_one_eol)
            .show("Channel number and status:")
            .type(typed)
            .show(result);
        pause();
    }
    void readback_all(long value) {
        choose(p.readback_all);
        s.show(Fill(p.readback_fmt, value));
        pause();
    }
    void readback_one(const std::string& ch, const std::string& result) {
        choose(p.readback_one);
        s.show(Fill("Please select outport channel(0~%d): ", p.max_do)).type(ch).show(result);
        pause();
    }
    // Call this last and once: it adds the final menu and the quit entry to the script, then runs
    // the program with the collected keys. The caller still has to compare s.out with the output
    // of the run.
    kelm_test::ProgramRun run(const std::string& machine = "") {
        s.show(p.menu).type(p.quit).show(p.after);
        return run_program(p.name, s.keys, {.machine = machine});
    }
};

// Expected program output, so the spelling has to stay as the program prints it.
const std::string kUnknown = "Unknow Channel Number!!\r\n\r\n";

// The last DO lines the panel showed, "[*.*.]" style.
std::string LastDo(const std::string& err) {
    // Searches from the end, since the panel may have shown several states and only the final one
    // counts. The "?" matches none of the expected patterns, so a run without panel output fails
    // its test.
    size_t at = err.rfind(" DO ");
    if (at == std::string::npos) return "?";
    size_t open = err.find('[', at), close = err.find(']', at);
    return err.substr(open, close - open + 1);
}

// machine holds extra options for the simulated board, where an empty string leaves the loopback
// plug complete. result is the full text the test item prints.
struct DiDoCase {
    const DioProgram* p;
    const char* machine;
    const char* result;
};

class DiDoTest : public ::testing::TestWithParam<DiDoCase> {};

// The item switches each DO line on and looks at the inputs. Both the read-back of 0 and the dark
// panel afterwards show that it leaves no output on, even after an error.
TEST_P(DiDoTest, EveryLineIsTriedAndTheOutputsEndOff) {
    const DiDoCase& c = GetParam();
    Operator r(*c.p);
    r.didotest(c.result);
    r.readback_all(0);
    auto out = r.run(std::string("panel=on,") + c.machine);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(SameText(r.s.out, out.out));
    EXPECT_EQ(LastDo(out.err), "[....]") << out.err;
}

INSTANTIATE_TEST_SUITE_P(
    SerialBoards, DiDoTest,
    ::testing::Values(DiDoCase{&kQ235, "", "DIO testing ok.\r\n\r\n"}, DiDoCase{&kQ236, "", "DIO testing ok.\r\n\r\n"},
                      // Wire 2 out: only line 2 fails.
                      DiDoCase{&kQ235, "dio-loop=0x0B", "DO2 <==> DI2 error!!!\r\n"},
                      DiDoCase{&kQ236, "dio-loop=0x0E", "DO0 <==> DI0 error!!!\r\n"},
                      // No plug at all: every line fails.
                      DiDoCase{&kQ236, "dio-loop=off",
                               "DO0 <==> DI0 error!!!\r\nDO1 <==> DI1 error!!!\r\nDO2 <==> DI2 error!!!\r\n"
                               "DO3 <==> DI3 error!!!\r\n"},
                      // Input 3 held on from outside: it shows beside lines 0 to 2.
                      DiDoCase{&kQ235, "di-on=0x08",
                               "DO0 <==> DI0 error!!!\r\nDO1 <==> DI1 error!!!\r\nDO2 <==> DI2 error!!!\r\n"}),
    [](const ::testing::TestParamInfo<DiDoCase>& i) {
        // Test names may hold only letters, digits and underscores, so "dio-loop=0x0B" becomes
        // "dio_loop_0x0B". The program name in front keeps cases with equal options apart.
        std::string label = *i.param.machine ? i.param.machine : "plugged";
        for (char& ch : label)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return std::string(i.param.p->name) + "_" + label;
    });

TEST(DiReads, InputsSwitchedOnReadLowAndShowOn) {
    for (const DioProgram* p : {&kQ235, &kQ236}) {
        Operator r(*p);
        r.read_all_di(0x0A);  // lines 0 and 2 on: their bits clear
        r.read_one_di("2", "Channel 2 ==> ON\r\n\r\n");
        r.read_one_di("1", "Channel 1 ==> OFF\r\n\r\n");
        // One above the highest channel, 3.
        r.read_one_di("4", kUnknown);
        // The plug is taken out so that the inputs depend on di-on alone.
        auto out = r.run("dio-loop=off,di-on=0x05");
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_TRUE(SameText(r.s.out, out.out)) << p->name;
    }
}

// The single input is inverted too: 0x00 when on and 0x01 when off.
TEST(DiReads, Q242HasOneInput) {
    Operator r(kQ242);
    r.read_all_di(0x00);
    r.read_one_di("0", "Channel 0 ==> ON\r\n\r\n");
    r.read_one_di("1", kUnknown);
    auto out = r.run("di-on=0x01");
    EXPECT_TRUE(SameText(r.s.out, out.out));

    // The second run needs its own Operator, since the first script already ends with the quit
    // entry.
    Operator off(kQ242);
    off.read_all_di(0x01);
    off.read_one_di("0", "Channel 0 ==> OFF\r\n\r\n");
    out = off.run();
    EXPECT_TRUE(SameText(off.s.out, out.out));
}

// One typed hex value and the three places it shows up: the echo, the read-back and the panel.
struct WriteCase {
    const DioProgram* p;
    const char* typed;
    // These differ when the entry has bits beyond the board's lines: "1a" on Q236 echoes 0x1A but
    // reads back 0x0A.
    long echoed, readback;
    const char* lines;  // the DO lines on the panel afterwards
};

class WriteAll : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAll, ValueIsEchoedAsEnteredAndTheLinesGetTheMaskedValue) {
    const WriteCase& c = GetParam();
    Operator r(*c.p);
    r.write_all(c.typed, c.echoed);
    r.readback_all(c.readback);
    auto out = r.run("panel=on");
    EXPECT_TRUE(SameText(r.s.out, out.out));
    EXPECT_EQ(LastDo(out.err), c.lines) << out.err;
}

INSTANTIATE_TEST_SUITE_P(SerialBoards, WriteAll,
                         ::testing::Values(WriteCase{&kQ235, "5", 0x05, 0x05, "[*.*.]"},
                                           WriteCase{&kQ235, "ff", 0xFF, 0x0F, "[****]"},
                                           WriteCase{&kQ236, "1a", 0x1A, 0x0A, "[.*.*]"},
                                           WriteCase{&kQ241, "1ff", 0x1FF, 0xFF, "[********]"},
                                           WriteCase{&kQ241, "81", 0x81, 0x81, "[*......*]"},
                                           // The 0x0202 module keeps the value unmasked as its read-back.
                                           WriteCase{&kQ242, "ff", 0xFF, 0xFF, "[**]"},
                                           WriteCase{&kQ242, "6", 0x06, 0x06, "[.*]"},
                                           WriteCase{&kQ242, "", 0x00, 0x00, "[..]"}),
                         [](const ::testing::TestParamInfo<WriteCase>& i) {
                             // An empty entry would leave the name ending in a bare underscore, so
                             // it is called "empty".
                             return std::string(i.param.p->name) + "_" + (*i.param.typed ? i.param.typed : "empty");
                         });

class WriteOne : public ::testing::TestWithParam<const DioProgram*> {};

// Works on the lowest and the highest channel of each board. The steps build on each other, as
// every read-back depends on the writes before it.
TEST_P(WriteOne, OneLineOnAndOffWithItsReadBack) {
    const DioProgram& p = *GetParam();
    // For Q235 these are "3" and "4": the last valid channel and the first one refused.
    std::string top = std::to_string(p.max_do), over = std::to_string(p.max_do + 1);
    Operator r(p);
    r.write_one(top + " 1", "Channel " + top + " ==> ON\r\n\r\n");
    r.readback_one(top, "Channel " + top + " ==> ON\r\n\r\n");
    r.readback_one("0", "Channel 0 ==> OFF\r\n\r\n");
    // Only the top line is on so far, which makes 0x08 with four lines and 0x80 with eight.
    r.readback_all(1L << p.max_do);
    // Any non-zero status switches the line on, and is shown so.
    r.write_one("0 -1", "Channel 0 ==> ON\r\n\r\n");
    r.readback_one("0", "Channel 0 ==> ON\r\n\r\n");
    r.write_one(top + " 0", "Channel " + top + " ==> OFF\r\n\r\n");
    r.readback_one(top, "Channel " + top + " ==> OFF\r\n\r\n");
    // Above the board's last channel: nothing is called.
    r.write_one(over + " 1", kUnknown);
    r.readback_one(over, kUnknown);
    // Channel 0 is still on from the earlier step and nothing else is, so the refused write
    // changed no line.
    r.readback_all(1);
    auto out = r.run("panel=on");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(SameText(r.s.out, out.out));
    std::string lines(size_t(p.max_do + 1), '.');
    lines[0] = '*';
    EXPECT_EQ(LastDo(out.err), "[" + lines + "]") << out.err;
}

INSTANTIATE_TEST_SUITE_P(SerialBoards, WriteOne, ::testing::Values(&kQ235, &kQ236, &kQ241, &kQ242),
                         [](const ::testing::TestParamInfo<const DioProgram*>& i) {
                             return std::string(i.param->name);
                         });

}  // namespace
