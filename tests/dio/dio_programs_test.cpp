// The DIO and relay board demos with scripted keys: their exact console
// text, what the board's inputs make them show, and where their outputs end
// (read back through the program and seen on the panel's lines).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

const char kPrompt[] = "Choose an option and press [Enter]:";
// Menus and prompts end their lines with \n\r, while results and echoed answers use \r\n. The
// texts are compared as a whole, so the two orders must not be mixed up.
const char kPause[] = "Press any key to continue...\n\r";

// What a session needs to know of one demo: the banner comes once, the menu again after each
// choice except quit. The quit number is also the highest on the menu, so quit + 1 is the first
// one off it.
struct Program {
    const char* name;
    std::string banner;
    std::string menu;
    int quit;
};

// The width includes both bars but not the lead. With width 40, indent 12 and a date of 14
// characters, 40 - 2 - 12 - 14 leaves 12 spaces before the closing bar. Indent and text together
// must fit in width - 2, or the unsigned subtraction wraps and the string constructor throws.
std::string frame_line(const std::string& lead, int width, int indent, const std::string& text) {
    return lead + "|" + std::string(size_t(indent), ' ') + text +
           std::string(size_t(width - 2 - indent) - text.size(), ' ') + "|\n\r";
}

// The title is 31 characters long with a four-character board name. Indent 5 at width 40 and
// indent 4 at width 39 both leave 2 spaces on its right.
std::string banner(const char* board, const char* date, int width, int date_indent, const std::string& lead = "") {
    std::string stars = lead + std::string(size_t(width), '*') + "\n\r";
    return "\n\r" + stars +
           frame_line(lead, width, width == 40 ? 5 : 4, std::string("Demo program for Kelm-R4 + ") + board) +
           frame_line(lead, width, 0, "") + frame_line(lead, width, date_indent, date) + stars;
}

// Each item brings its own line end. The prompt has none, because the echo of the answer follows
// on the same line.
std::string menu(const std::vector<const char*>& items, const char* quit) {
    std::string s = "\n\r";
    for (const char* i : items) s += i;
    return s + "\n\r" + quit + kPrompt;
}

// Must stay above the programs that use it: objects in one file are initialised from top to
// bottom, and menu() reads this list while kQ401 and kQ406 are being built.
const std::vector<const char*> kDioItems = {
    "1) Read DI (all channels)\n\r", "2) Read DI (one channel)\n\r",      "3) Write DO (all channels)\n\r",
    "4) Write DO (one channel)\n\r", "5) DO Readback (all channels)\n\r", "6) DO Readback (one channel)\n\r",
};

const Program kQ405{"Q405DEMO", banner("Q405", "[14/July/2005]", 40, 12, " "),
                    menu({"1) Read DI (all channels)\n\r", "2) Read DI (one channel)\n\r",
                          "3) Write Relay output (all channels)\n\r", "4) Write Relay output (one channels)\n\r",
                          "5) Relay output Readback (all channels)\n\r", "6) Relay output Readback (one channel)\n\r"},
                         "7) Quits demo program\n\r\n\r"),
                    7};
const Program kQ401{"Q401DEMO", banner("Q401", "[05/July/2005]", 40, 12),
                    menu(kDioItems, "7) Quits demo program\n\r\n\r"), 7};
const Program kQ406{"Q406DEMO", banner("Q406", "[05/July/2005]", 40, 12),
                    menu(kDioItems, "7) Quits demo program\n\r\n\r"), 7};
const Program kQ402{"Q402DEMO", banner("Q402", "[15/July/2005]", 39, 12),
                    menu({"1) Write Relay output (all channels)\n\r", "2) Write Relay output (one channel)\n\r",
                          "3) Relay output Readback (all channels)\n\r", "4) Relay output Readback (one channel)\n\r"},
                         "5) Quits demo program\n\r\n\r"),
                    5};
const Program kQ404{"Q404DEMO", banner("Q404", "[05/July/2005]", 39, 12),
                    menu({"1) Write DO (all channels)\n\r", "2) Write DO (one channel)\n\r",
                          "3) DO Readback (all channels)\n\r", "4) DO Readback (one channel)\n\r"},
                         "5) Quits demo program\n\r\n\r"),
                    5};
const Program kQ403{
    "Q403DEMO", banner("Q403", "[11/July/2005]", 39, 11),
    menu({"1) Read DI (all channels)\n\r", "2) Read DI (one channel)\n\r"}, "3) Quits demo program\n\r\n\r"), 3};

// One menu choice as the console shows it: the echoed answer, Enter, then the program's line end.
std::string choose(const std::string& answer) { return answer + "\r\n\n\r"; }
// Echo of an answer given inside an item. Unlike a menu choice it is not followed by the extra
// \n\r.
std::string typed(const std::string& answer) { return answer + "\r\n"; }

// Runs a program through items, then quits; `body` is what follows the banner and first menu.
struct Session {
    // Held by reference, so the Program has to outlive the session; the constants above do.
    const Program& p;
    // The keys to type and the console text expected for them grow together, step by step, so one
    // cannot be changed without the other.
    std::string keys, text;
    explicit Session(const Program& prog) : p(prog), text(prog.banner + prog.menu) {}
    // An item with its answers (each line's keys and echo), its output and the pause.
    Session& item(int n, const std::vector<std::string>& answers, const std::string& out) {
        keys += std::to_string(n) + "\r";
        text += choose(std::to_string(n));
        // This call also appends the answers to keys, so it has to stand between the item number
        // and the pause key. For item 5 without answers the keys are "5\r " and the text is the
        // echoed 5, the output, the pause line and the menu.
        text += out_with_answers(answers, out);
        keys += " ";  // the pause key
        text += kPause + p.menu;
        return *this;
    }
    std::string out_with_answers(const std::vector<std::string>& answers, const std::string& out) {
        // `out` holds the prompts with a \x01 where each answer's echo goes.
        std::string s;
        // Index of the next answer. Answers are used in order, one for each mark; one without a
        // mark is neither typed nor expected, and a mark without an answer makes at() throw.
        size_t a = 0;
        for (char ch : out) {
            if (ch == '\x01') {
                s += typed(answers.at(a));
                keys += answers.at(a) + "\r";
                ++a;
            } else {
                s += ch;
            }
        }
        return s;
    }
    // For a choice that is not on the menu. No pause follows, so no space is added to the keys; it
    // would become the first character of the next answer.
    Session& other(const std::string& answer) {
        keys += answer + "\r";
        text += choose(answer) + p.menu;
        return *this;
    }
    // Comes last in a chain, as the program prints no further menu after it.
    Session& quit() {
        keys += std::to_string(p.quit) + "\r";
        text += choose(std::to_string(p.quit));
        return *this;
    }
};

struct PanelLine {
    std::string di, dout;  // the lamps, e.g. "*..."
};

// The board's part of the panel's last line on standard error.
PanelLine last_panel(const std::string& err) {
    // Overwritten by each panel line, so the last one counts. Without any panel line both strings
    // stay empty.
    PanelLine p;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("panel at ", 0) != 0) continue;
        auto lamps = [&](const std::string& key) {
            // The key stops before the highest channel number because that differs between boards;
            // the lamps are whatever stands between the next pair of brackets.
            size_t at = line.find(key);
            if (at == std::string::npos) return std::string();
            size_t open = line.find('[', at), close = line.find(']', open);
            return line.substr(open + 1, close - open - 1);
        };
        p.di = lamps("DI 0-");
        // Relay boards label their outputs differently, so both kinds end up in the same field.
        p.dout = line.find("relays 0-") != std::string::npos ? lamps("relays 0-") : lamps("DO 0-");
    }
    return p;
}

TEST(DioPrograms, MenuAgainWithoutPauseForChoicesNotOnIt) {
    for (const Program* p : {&kQ405, &kQ401, &kQ406, &kQ402, &kQ404, &kQ403}) {
        Session s(*p);
        // One number past the menu, then zero, a bare Enter, a letter and a negative number: each
        // must bring the menu back at once, with no pause.
        s.other(std::to_string(p->quit + 1)).other("0").other("").other("x").other("-1").quit();
        auto r = run_program(p->name, s.keys);
        EXPECT_EQ(r.status, 0) << p->name << r.err;
        EXPECT_TRUE(SameText(s.text, r.out)) << p->name;
    }
}

TEST(DioPrograms, Q405RelaysTakeOnlyTheirSixBits) {
    Session s(kQ405);
    // The program repeats the value as typed, 0xff, but only six relays exist, so the read-back is
    // 0x3f. Switching channel 2 off then gives 0x3f - 0x04 = 0x3b, and the refused channel 6
    // changes nothing.
    s.item(3, {"ff"}, "Please input Output value(0 ~ 0x3f): \x01Output value=> 0xff\r\n\r\n")
        .item(5, {}, "Digital Output ReadBack=> 0x3f\r\n\r\n")
        .item(4, {"2 0"},
              "Please select outport channel(0~5) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01"
              "Channel 2 ==> OFF\r\n\r\n")
        .item(4, {"6 0"},
              "Please select outport channel(0~5) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01"
              "Unknow Channel Number!!\r\n\r\n")
        .item(6, {"2"},
              "Please select outport channel(0~5): \x01"
              "Channel 2 ==> OFF\r\n\r\n")
        .item(6, {"3"},
              "Please select outport channel(0~5): \x01"
              "Channel 3 ==> ON\r\n\r\n")
        .item(6, {"9"},
              "Please select outport channel(0~5): \x01"
              "Unknow Channel Number!!\r\n\r\n")
        .item(5, {}, "Digital Output ReadBack=> 0x3b\r\n\r\n")
        .quit();
    auto r = run_program("Q405DEMO", s.keys, {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
    // Lamp 0 is on the left, so the gap in third place is channel 2.
    EXPECT_EQ(last_panel(r.err).dout, "**.***") << "the relays stay as they were left" << r.err;
}

TEST(DioPrograms, InputsAtPortOneShowActiveLinesAsOn) {
    struct Case {
        const Program& p;
        const char* di_on;
        const char* all;
        int max;
    } cases[] = {
        {kQ405, "0x5", "0x0a", 3},
        {kQ401, "0x21", "0x1e", 5},
    };
    for (const Case& k : cases) {
        const std::string prompt = "Please select inport channel(0~" + std::to_string(k.max) + "): \x01";
        Session s(k.p);
        s.item(1, {}, std::string("Input value=> ") + k.all + "\r\n\r\n")
            .item(2, {"0"}, prompt + "Channel 0 ==> ON\r\n\r\n")
            .item(2, {"1"}, prompt + "Channel 1 ==> OFF\r\n\r\n")
            .item(2, {std::to_string(k.max + 1)}, prompt + "Unknow Channel Number!!\r\n\r\n")
            .quit();
        auto r = run_program(k.p.name, s.keys, {.machine = std::string("di-on=") + k.di_on});
        EXPECT_EQ(r.status, 0) << k.p.name << r.err;
        EXPECT_TRUE(SameText(s.text, r.out)) << k.p.name;
    }
}

TEST(DioPrograms, InputsFollowTheirLinesWhileTheProgramRuns) {
    // Channel 6 comes on at 260 ms; the keys come 50 ms apart, the fourth (Enter) at 200 ms.
    Session s(kQ406);
    // Item 2 is answered at 200 ms, before the line changes, and so shows OFF. The pause key
    // follows at 250 ms and the 1 at 300 ms, so the second read sees the line on: 0x7f with bit 6
    // cleared is 0x3f.
    s.item(2, {"6"},
           "Please select inport channel(0~6): \x01"
           "Channel 6 ==> OFF\r\n\r\n")
        .item(1, {}, "Input value=> 0x3f\r\n\r\n")
        .quit();
    auto r = run_program("Q406DEMO", s.keys, {.machine = "di-on=0@0/0x40@260,key-delay=50"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
}

TEST(DioPrograms, Q401AndQ402RefusalTexts) {
    const std::string q401_write =
        "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01";
    Session a(kQ401);
    // The refusal has no exclamation marks when writing but has them when reading back. The
    // wording belongs to each program and item, so it is spelled out each time instead of shared.
    a.item(4, {"7 1"}, q401_write + "Unknow Channel Number\r\n\r\n")
        .item(6, {"7"}, "Please select outport channel(0~6): \x01Unknow Channel Number!!\r\n\r\n")
        .item(3, {"1ff"}, "Please input Output value(0 ~ 0x7f): \x01Output value=> 0x1ff\r\n\r\n")
        .item(5, {}, "Digital Output ReadBack=> 0x7f\r\n\r\n")
        .quit();
    auto r = run_program("Q401DEMO", a.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(a.text, r.out));

    Session b(kQ402);
    // Here both refusals come without exclamation marks. The refused channel 7 leaves no trace:
    // the read-back of 0x40 is channel 6 alone, the seventh lamp.
    b.item(2, {"7 1"},
           "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01"
           "Unknow Channel Number\r\n\r\n")
        .item(4, {"7"}, "Please select outport channel(0~6): \x01Unknow Channel Number\r\n\r\n")
        .item(2, {"6 1"},
              "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01"
              "Channel 6 ==> ON\r\n\r\n")
        .item(3, {}, "Digital Output ReadBack=> 0x40\r\n\r\n")
        .quit();
    r = run_program("Q402DEMO", b.keys, {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(b.text, r.out));
    EXPECT_EQ(last_panel(r.err).dout, "......*");
}

TEST(DioPrograms, Q406NegativeChannelIsRefusedNotTakenAsItsLowBits) {
    // Before, -27 switched line 5 under the label -27 and -1 was confirmed ON for a write that set nothing.
    const std::string write =
        "Please select outport channel(0~6) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01";
    Session s(kQ406);
    s.item(4, {"-27 1"}, write + "Unknow Channel Number!!\r\n\r\n")
        .item(4, {"-1 1"}, write + "Unknow Channel Number!!\r\n\r\n")
        .item(4, {"0 -2"}, write + "Channel 0 ==> ON\r\n\r\n")  // a negative status sets the bit, and says so
        .item(6, {"-27"},
              "Please select outport channel(0~6): \x01"
              "Unknow Channel Number!!\r\n\r\n")
        .item(2, {"-32"},
              "Please select inport channel(0~6): \x01"
              "Unknow Channel Number!!\r\n\r\n")
        .item(5, {}, "Digital Output ReadBack=> 0x01\r\n\r\n")
        .quit();
    auto r = run_program("Q406DEMO", s.keys, {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
    // Only channel 0 was accepted, so a single lamp and the read-back of 0x01 show that none of
    // the refused channels reached an output.
    EXPECT_EQ(last_panel(r.err).dout, "*......");
}

TEST(DioPrograms, NegativeChannelIsRefusedOnEveryOneChannelItem) {
    // Every output is switched on first, so a negative channel taken as its low bits
    // (-27 is line 5, -32 line 0) would switch one off or read one back under its own label.
    struct Case {
        const char* program;
        // In "3\rff\r 2\r-32\r " item 3 gets the value ff and a space for the pause, then item 2
        // gets channel -32 and its space. A minus sign may stand only before a channel, as the
        // signs are counted below.
        const char* keys;  // the items with their answers, each followed by its pause key
        const char* quit;
        // One star for each output, so the length is the board's number of outputs: 13 for Q404,
        // none for Q403, which has only inputs.
        const char* dout;  // the DO lines at the end
    } cases[] = {
        {"Q405DEMO", "3\rff\r 2\r-32\r 4\r-27 0\r 4\r-32 0\r 6\r-27\r 6\r-1\r ", "7\r", "******"},
        {"Q401DEMO", "3\r7f\r 2\r-32\r 4\r-27 0\r 6\r-27\r ", "7\r", "*******"},
        {"Q406DEMO", "3\r7f\r 2\r-27\r 4\r-27 0\r 4\r-1 0\r 6\r-27\r ", "7\r", "*******"},
        {"Q402DEMO", "1\r7f\r 2\r-27 0\r 4\r-27\r ", "5\r", "*******"},
        {"Q404DEMO", "1\rffff\r 2\r-27 0\r 2\r-32 0\r 4\r-27\r ", "5\r", "*************"},
        {"Q403DEMO", "2\r-27\r 2\r-32768\r ", "3\r", ""},
        {"Q235DEMO", "4\rf\r 3\r-32\r 5\r-29 0\r 7\r-29\r ", "9\r", "****"},
        {"Q236DEMO", "4\rf\r 3\r-32\r 5\r-29 0\r 7\r-29\r ", "9\r", "****"},
        {"Q241DEMO", "1\rff\r 2\r-27 0\r 4\r-27\r ", "6\r", "********"},
        {"Q242DEMO", "3\r3\r 2\r-32\r 4\r-31 0\r 6\r-32\r ", "11\r", "**"},
        {"Q237DEMO", "4\r1f\r 3\r-28\r 5\r-28 0\r 7\r-28\r ", "10\r", "*****"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.program) + " " + kelm_test::visible(k.keys));
        auto r = run_program(k.program, std::string(k.keys) + k.quit, {.machine = "panel=on"});
        EXPECT_EQ(r.status, 0) << r.err;
        // One refusal for each negative channel typed ("Unknow Channel Number" with or without "!!").
        size_t negatives = 0, refusals = 0;
        // The comparison adds 1 for each minus sign, which gives the number of negative channels
        // typed.
        for (char c : std::string(k.keys)) negatives += c == '-';
        for (size_t at = r.out.find("Unknow Channel Number"); at != std::string::npos;
             at = r.out.find("Unknow Channel Number", at + 1))
            ++refusals;
        EXPECT_EQ(refusals, negatives) << kelm_test::visible(r.out);
        // An accepted negative channel would be reported under its own number, as in "Channel -27
        // ==> OFF".
        EXPECT_EQ(r.out.find("Channel -"), std::string::npos) << kelm_test::visible(r.out);
        // All outputs were switched on first, so a dark lamp here would mean that a refused
        // channel had still switched one off.
        EXPECT_EQ(last_panel(r.err).dout, k.dout) << r.err;
    }
}

TEST(DioPrograms, Q404ChannelSevenIsBitEight) {
    const std::string write =
        "Please select outport channel(0~12) and status(0:OFF, 1:ON)\n\rChannel number and status:\x01";
    Session s(kQ404);
    // The output mask 0x3f7f has 13 bits with a gap at bit 7, so channels from 7 upwards sit one
    // bit higher than their number: channel 7 gives 0x0100, and ffff reads back as 0x3f7f.
    s.item(2, {"7 1"}, write + "Channel 7 ==> ON\r\n\r\n")
        .item(3, {}, "Digital Output ReadBack=> 0x0100\r\n\r\n")
        .item(4, {"7"},
              "Please select outport channel(0~12): \x01"
              "Channel 7 ==> ON\r\n\r\n")
        .item(2, {"13 1"}, write + "Unknow Channel Number!!\r\n\r\n")
        .item(1, {"ffff"}, "Please input Output value(0 ~ 0x3f7f): \x01Output value=> 0xffff\r\n\r\n")
        .item(3, {}, "Digital Output ReadBack=> 0x3f7f\r\n\r\n")
        .item(2, {"12 0"}, write + "Channel 12 ==> OFF\r\n\r\n")
        .quit();
    auto r = run_program("Q404DEMO", s.keys, {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
    // Channel 12 was switched off last. The panel shows channels and not bits, so it is the
    // thirteenth lamp and the gap at bit 7 does not appear.
    EXPECT_EQ(last_panel(r.err).dout, "************.");
}

TEST(DioPrograms, Q403ReadsFourteenInputs) {
    const std::string prompt = "Please select inport channel(0~13): \x01";
    Session s(kQ403);
    s.item(1, {}, "Input value=> 0x1ffe\r\n\r\n")
        .item(2, {"13"}, prompt + "Channel 13 ==> ON\r\n\r\n")
        .item(2, {"12"}, prompt + "Channel 12 ==> OFF\r\n\r\n")
        .item(2, {"14"}, prompt + "Unknow Channel Number!!\r\n\r\n")
        .quit();
    auto r = run_program("Q403DEMO", s.keys, {.machine = "di-on=0x2001"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
}

}  // namespace
