// Q243DEMO's flash items on the simulated NAND board: geometry and status,
// a page written and read back with its spare area, part of a page from a
// column, answers kept from the time before; the chip's contents afterwards
// are read from the state folder through the board model.
#include <filesystem>
#include <string>

#include "sim/boards/nand_board.h"
#include "sim/host/controller.h"
#include "tests/serialboards/serial_demo_test_text.h"
#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::run_program;
using kelm_test::SameText;
using namespace serialboard_text;

namespace {

struct Q243 {
    Session s;
    Q243() { s.show(Banner("Kelm-R4 + Q243", "\n\r", "\n\r")); }
    void choose(const std::string& n) { s.show(kQ243Menu).type(n); }
    void pause() { s.show(kQ243Pause).key(); }
    void block_page(const std::string& block, const std::string& page, int blocks, int pages) {
        s.show("Please input a block ( 0 - " + std::to_string(blocks - 1) + " ) to write Flash:").type(block);
        s.show("Please input a page ( 0 - " + std::to_string(pages - 1) + " ) to write Flash:").type(page);
    }
    kelm_test::ProgramRun run(const kelm_test::RunOptions& opt = {}) {
        choose("7");
        return run_program("Q243DEMO", s.keys, opt);
    }
};

std::string Info(int status, int blocks, int pages) {
    return "Flash_status = " + std::to_string(status) + "\r\nMaxBlock  " + std::to_string(blocks) +
           ", PageNoPerBlock: " + std::to_string(pages) + ".\nPageDataSize\t: 512, PageSpareDataSize\t:16.\r\n" +
           "FLASH size=MaxBlock * PageNoPerBlock * (PageDataSize+PageSpareDataSize)\r\n";
}

std::string PageLines(const std::string& b, const std::string& p) {
    return "Erase block " + b + " all to 0xFF.\r\nWrite data to main and spare data area of block " + b + ", page " +
           p + ".\r\nRead data from main and spare data area of block " + b + ", page " + p + ".\r\n";
}

TEST(Q243Flash, InformationShowsTheGeometryOfTheChip) {
    struct Case {
        const char* board;
        int blocks, pages;
    };
    for (Case c : {Case{"q850", 512, 16}, Case{"q853", 4096, 32}}) {
        Q243 q;
        q.choose("4");
        // Ready, and not write-protected after Q850_WP_FLASH(1).
        q.s.show(Info(0xC0, c.blocks, c.pages));
        q.pause();
        auto r = q.run({.machine = std::string("board=") + c.board});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(SameText(q.s.out, r.out)) << c.board;
    }
}

TEST(Q243Flash, PageWithSpareAreaComesBackAndKeepsTheBadBlockMark) {
    std::string state = make_state_dir();
    Q243 q;
    q.choose("5");
    q.block_page("3", "0", 512, 16);
    q.s.show("Please input what you want to write to main data area of Flash:(at most 512 bytes)").type("abc");
    q.s.show("Please input what you want to write to spare data area of Flash:(at most 16 bytes)").type("xyz");
    q.s.show(PageLines("3", "0"));
    q.s.show("main data area = abc\r\nspare data area = xyz\r\n");
    q.s.show("main data area of block 3, page 0 test is OK.\r\nspare data area of block 3, page 0 test is OK.\r\n");
    q.s.show("Test on block 3, page 0 test is OK.\r\n");
    q.pause();
    // A spare word longer than the area's 15 characters is refused, not cut and passed.
    q.choose("5");
    q.block_page("4", "1", 512, 16);
    q.s.show("Please input what you want to write to main data area of Flash:(at most 512 bytes)").type("main");
    q.s.show("Please input what you want to write to spare data area of Flash:(at most 16 bytes)")
        .type("0123456789ABCDEF");
    q.s.show("The string is longer than 15 characters: nothing written.\r\n");
    q.pause();
    // 15 characters fill the area up to its terminator.
    q.choose("5");
    q.block_page("4", "1", 512, 16);
    q.s.show("Please input what you want to write to main data area of Flash:(at most 512 bytes)").type("main");
    q.s.show("Please input what you want to write to spare data area of Flash:(at most 16 bytes)")
        .type("0123456789ABCDE");
    q.s.show(PageLines("4", "1"));
    q.s.show("main data area = main\r\nspare data area = 0123456789ABCDE\r\n");
    q.s.show("main data area of block 4, page 1 test is OK.\r\nspare data area of block 4, page 1 test is OK.\r\n");
    q.s.show("Test on block 4, page 1 test is OK.\r\n");
    q.pause();
    auto r = q.run({.state_dir = state});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(q.s.out, r.out));

    auto c = sim::make_test_controller("board=q850,state=" + state);
    sim::NandFlash& chip = c->nand->chip();
    EXPECT_EQ(chip.byte(3, 0, 0), 'a');
    EXPECT_EQ(chip.byte(3, 0, 3), 0);
    EXPECT_EQ(chip.byte(3, 0, 512), 'x');
    EXPECT_EQ(chip.byte(3, 0, 515), 0);
    // The bytes after the short word stay erased: block 3 is not marked bad.
    EXPECT_EQ(chip.byte(3, 0, sim::NandFlash::kBadColumn), 0xFF);
    EXPECT_EQ(chip.byte(3, 0, 511), 0xFF);
    EXPECT_EQ(chip.byte(4, 1, 512 + 14), 'E');
    EXPECT_EQ(chip.byte(4, 1, 0), 'm');
    EXPECT_EQ(chip.byte(4, 1, 512 + 15), 0);
    c.reset();
    std::filesystem::remove_all(state);
}

TEST(Q243Flash, PageTestPassesNothingItDidNotWriteAndReadBack) {
    // Empty words compare equal to the empty buffers a refused read leaves.
    struct Case {
        const char* machine;
        const char* keys;    // block, page, main word, spare word
        const char* passes;  // the one OK line that stays, or nothing
    } cases[] = {
        {"", "3\r0\r\r\r", nullptr},
        {"", "3\r0\rabc\r\r", "main data area of block 3, page 0 test is OK.\r\n"},
        {"", "3\r0\r\rxyz\r", "spare data area of block 3, page 0 test is OK.\r\n"},
        {"nand-chip=0x75", "99999\r0\r\r\r", nullptr},
        {"board=none", "3\r0\r\r\r", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.machine) + " " + k.keys);
        auto r = run_program("Q243DEMO", std::string("5\r") + k.keys + "p7\r", {.machine = k.machine});
        EXPECT_EQ(r.status, 0) << r.err;
        size_t ok = r.out.find("test is OK.");
        if (k.passes) {
            EXPECT_NE(r.out.find(k.passes), std::string::npos) << r.out;
            ok = r.out.find("test is OK.", ok + 1);
        }
        EXPECT_EQ(ok, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Read data from main and spare data area"), std::string::npos) << r.out;
    }
}

TEST(Q243Flash, PartOfAPageFromAColumnAndEmptyAnswersKeepTheLastValues) {
    std::string state = make_state_dir();
    Q243 q;
    q.choose("6");
    q.block_page("7", "2", 512, 16);
    q.s.show("Please input address ( 0 - 527 ) to write Flash:").type("0");
    q.s.show("Please input what you want to write Flash:").type("abcd");
    q.s.show("Erase block 7 all to 0xFF.\r\n");
    q.s.show("Write data to block 7, page 2 from address 0 with data length 4 (bytes).\r\n");
    q.s.show("Read data to block 7, page 2 from address 0 with data length 4 (bytes).\r\n");
    q.s.show("Test on block 7, page 2 test is OK.\r\n");
    q.pause();
    // Empty answers: block 7, page 2 and address 0 again; into the spare area from 520.
    q.choose("6");
    q.block_page("", "", 512, 16);
    q.s.show("Please input address ( 0 - 527 ) to write Flash:").type("520");
    q.s.show("Please input what you want to write Flash:").type("spare");
    q.s.show("Erase block 7 all to 0xFF.\r\n");
    q.s.show("Write data to block 7, page 2 from address 520 with data length 5 (bytes).\r\n");
    q.s.show("Read data to block 7, page 2 from address 520 with data length 5 (bytes).\r\n");
    q.s.show("Test on block 7, page 2 test is OK.\r\n");
    q.pause();
    // Past the end of the page: the module refuses, and no OK line is shown.
    q.choose("6");
    q.block_page("", "", 512, 16);
    q.s.show("Please input address ( 0 - 527 ) to write Flash:").type("526");
    q.s.show("Please input what you want to write Flash:").type("wxyz");
    q.s.show("Erase block 7 all to 0xFF.\r\n");
    q.s.show("Write data to block 7, page 2 from address 526 with data length 4 (bytes).\r\n");
    q.s.show("Read data to block 7, page 2 from address 526 with data length 4 (bytes).\r\n");
    q.pause();
    // The flash item after it makes the chip writable again.
    q.choose("4");
    q.s.show(Info(0xC0, 512, 16));
    q.pause();
    auto r = q.run({.state_dir = state});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(q.s.out, r.out));

    auto c = sim::make_test_controller("board=q850,state=" + state);
    // The last erase left block 7 empty; the refused write put nothing there.
    EXPECT_TRUE(c->nand->chip().block_erased(7));
    c.reset();
    std::filesystem::remove_all(state);
}

TEST(Q243Flash, AnEmptyWordWritesNothingAndIsNoPass) {
    Q243 q;
    q.choose("6");
    q.block_page("1", "0", 512, 16);
    q.s.show("Please input address ( 0 - 527 ) to write Flash:").type("3");
    q.s.show("Please input what you want to write Flash:").type("");
    q.s.show("Erase block 1 all to 0xFF.\r\n");
    q.s.show("Write data to block 1, page 0 from address 3 with data length 0 (bytes).\r\n");
    q.s.show("Read data to block 1, page 0 from address 3 with data length 0 (bytes).\r\n");
    q.pause();
    auto r = q.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(q.s.out, r.out));
}

}  // namespace
