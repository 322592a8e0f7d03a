// The frame every serial-board demo shares: banner, menu, answers that are
// not on the menu (with or without the pause), and the quit item.
#include <string>

#include "tests/serialboards/serial_demo_test_text.h"
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;
using namespace serialboard_text;

namespace {

struct Frame {
    const char* name;
    std::string banner;
    std::string menu;
    std::string after_choice;
    std::string bad_choice_pause;  // empty: straight back to the menu
    std::string quit;
};

class DemoFrame : public ::testing::TestWithParam<Frame> {};

TEST_P(DemoFrame, AnswersOffTheMenuShowItAgainAndTheQuitItemEnds) {
    const Frame& f = GetParam();
    Session s;
    s.show(f.banner);
    // No number, an empty line, a number past the quit item, a negative one.
    for (const char* bad : {"x", "", "99", "-1"}) {
        s.show(f.menu).type(bad).show(f.after_choice).show(f.bad_choice_pause);
        if (!f.bad_choice_pause.empty()) s.key();
    }
    s.show(f.menu).type(f.quit).show(f.after_choice);
    auto r = run_program(f.name, s.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.out, r.out));
}

INSTANTIATE_TEST_SUITE_P(
    SerialBoards, DemoFrame,
    ::testing::Values(Frame{"Q231DEMO", Banner("Kelm-R4 + Q231", "\n\r", "\n\r"), kQ231Menu, "", "", "4"},
                      Frame{"Q232DEMO", Banner("Kelm-R4 + Q232", "\r\n", "\r\n"), kQ232Menu, "", "", "3"},
                      Frame{"Q233DEMO", Banner("Kelm-R4 + Q233", "\r\n", "\r\n"), kQ233Menu, "", kPress, "4"},
                      Frame{"Q234DEMO", Banner("Kelm-R4 + Q234", "\r\n", "\n\r"), kQ234Menu, "", "", "7"},
                      Frame{"Q235DEMO", Banner("Kelm-R4 + Q235", "\r\n", "\n\r"), kQ235Menu, "\r\n", "", "9"},
                      Frame{"Q236DEMO", Banner("Kelm-R4 + Q236", "\r\n", "\r\n"), kQ236Menu, "\r\n", "", "9"},
                      Frame{"Q239DEMO", Banner("Kelm-R4 + Q239", "\r\n", "\r\n"), kQ239Menu, "", "", "4"},
                      Frame{"Q241DEMO", Banner("Kelm-R4 + Q241", "\r\n", "\r\n"), kQ241Menu, "\r\n", "", "6"},
                      Frame{"Q242DEMO", Banner("Kelm-T2 + Q242", "\n\r", "\n\r"), kQ242Menu, "\n\r", "", "11"},
                      Frame{"Q243DEMO", Banner("Kelm-R4 + Q243", "\n\r", "\n\r"), kQ243Menu, "", "", "7"}),
    [](const ::testing::TestParamInfo<Frame>& i) { return std::string(i.param.name); });

}  // namespace
