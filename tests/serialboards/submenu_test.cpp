// How the port submenus of Q232DEMO, Q233DEMO, Q236DEMO and Q241DEMO are
// left, shown again or paused for, by the answer typed.
#include <cctype>
#include <string>

#include "tests/serialboards/serial_demo_test_text.h"
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;
using namespace serialboard_text;

namespace {

// Plays one visit to a submenu for each case. The test turns the case into a Session, which
// gathers the keys to type and the console text expected back, in the order a user would meet
// them. The keys then go to run_program in one piece, and the whole output is compared with the
// whole expected text. Each path must therefore leave the submenu and then quit the main menu, or
// the later keys would answer the wrong question.
struct SubmenuCase {
    const char* prog;
    const char* enter;   // main-menu number of the submenu
    const char* answer;  // typed in the submenu
    enum { Leaves, Again, PausesAndAgain, Loopback } effect;
};

class Submenu : public ::testing::TestWithParam<SubmenuCase> {};

TEST_P(Submenu, AnswerDecidesWhetherItIsLeft) {
    const SubmenuCase& c = GetParam();
    const std::string prog = c.prog;
    // after stays empty for Q232DEMO and Q233DEMO, whose expected text has no line break of its
    // own after an answer.
    std::string banner, menu, sub, after, quit, pause;
    if (prog == "Q232DEMO") {
        banner = Banner("Kelm-R4 + Q232", "\r\n", "\r\n");
        menu = kQ232Menu;
        sub = std::string(c.enter) == "1" ? kQ232Com3 : kQ232Com4;
        quit = "3";
        pause = kPress;
    } else if (prog == "Q233DEMO") {
        banner = Banner("Kelm-R4 + Q233", "\r\n", "\r\n");
        menu = kQ233Menu;
        // Items 1, 2 and 3 give the arguments 3, 4 and 5.
        sub = Q233Sub(std::stoi(c.enter) + 2);
        quit = "4";
        pause = kPress;
    } else {
        bool q236 = prog == "Q236DEMO";
        banner = Banner(q236 ? "Kelm-R4 + Q236" : "Kelm-R4 + Q241", "\r\n", "\r\n");
        menu = q236 ? kQ236Menu : kQ241Menu;
        sub = q236 ? kQ236Com3 : kQ241Com3;
        after = "\r\n";
        quit = q236 ? "9" : "6";
        pause = kPleaseSub;
    }
    Session s;
    s.show(banner).show(menu).type(c.enter).show(after).show(sub).type(c.answer).show(after);
    switch (c.effect) {
        case SubmenuCase::Leaves:
            break;
        case SubmenuCase::Again:
            // The submenu comes up a second time; 4 is the answer that leaves it in all four
            // programs.
            s.show(sub).type("4").show(after);
            break;
        case SubmenuCase::PausesAndAgain:
            s.show(pause).key().show(sub).type("4").show(after);
            break;
        case SubmenuCase::Loopback: {
            bool q236 = prog == "Q236DEMO";
            // Only cases of Q236DEMO and Q241DEMO come here, and the two differ in the line break
            // passed to Result.
            s.show(kEnter).type("hi").show(Result(3, "hi", true, q236 ? "\n\r" : "\r\n"));
            s.show(pause).key().show(sub).type("4").show(after);
            break;
        }
    }
    s.show(menu).type(quit).show(after);
    auto r = run_program(c.prog, s.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.out, r.out));
}

INSTANTIATE_TEST_SUITE_P(
    SerialBoards, Submenu,
    ::testing::Values(
        // Q232's COM3 submenu is left by any number but 1 to 3, its COM4 submenu by 4 only.
        SubmenuCase{"Q232DEMO", "1", "4", SubmenuCase::Leaves}, SubmenuCase{"Q232DEMO", "1", "0", SubmenuCase::Leaves},
        SubmenuCase{"Q232DEMO", "1", "5", SubmenuCase::Leaves}, SubmenuCase{"Q232DEMO", "1", "", SubmenuCase::Leaves},
        SubmenuCase{"Q232DEMO", "2", "4", SubmenuCase::Leaves},
        SubmenuCase{"Q232DEMO", "2", "0", SubmenuCase::PausesAndAgain},
        SubmenuCase{"Q232DEMO", "2", "5", SubmenuCase::PausesAndAgain},
        SubmenuCase{"Q233DEMO", "3", "4", SubmenuCase::Leaves},
        SubmenuCase{"Q233DEMO", "2", "9", SubmenuCase::PausesAndAgain},
        SubmenuCase{"Q233DEMO", "1", "x", SubmenuCase::PausesAndAgain},
        // Q236 and Q241 look at the first character only.
        SubmenuCase{"Q236DEMO", "8", "12", SubmenuCase::Loopback},
        SubmenuCase{"Q236DEMO", "8", "45", SubmenuCase::Leaves}, SubmenuCase{"Q236DEMO", "8", "", SubmenuCase::Again},
        SubmenuCase{"Q236DEMO", "8", " 1", SubmenuCase::Again},
        SubmenuCase{"Q241DEMO", "5", "1x", SubmenuCase::Loopback},
        SubmenuCase{"Q241DEMO", "5", "4", SubmenuCase::Leaves}, SubmenuCase{"Q241DEMO", "5", "5", SubmenuCase::Again}),
    [](const ::testing::TestParamInfo<SubmenuCase>& i) {
        // GoogleTest takes only letters, digits and underscores in a test name, so other
        // characters become underscores and an empty answer is spelled out: " 1" at item 8 gives
        // Q236DEMO_item8_answer_1.
        std::string answer = *i.param.answer ? i.param.answer : "empty";
        for (char& ch : answer)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return std::string(i.param.prog) + "_item" + i.param.enter + "_answer" + answer;
    });

}  // namespace
