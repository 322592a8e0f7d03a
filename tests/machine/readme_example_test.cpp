// The README's own-program example, built from the README's text: it runs
// on the simulated controller as the README says.
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

TEST(ReadmeExample, OwnProgramBuiltFromTheReadmeRunsWithScriptedKeys) {
    auto r = run_program("readme_hello", "Ada\r", {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("Your name? Ada\r\nHello, Ada!\r\n", r.out));
    EXPECT_NE(r.err.find("LED (*)"), std::string::npos) << r.err;
}
