// Q850DEMO and Q851DEMO, the NAND board shell, with scripted command lines:
// their console text, the board shown on the display, and the chip's
// contents across commands and runs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// The shell prints this text at its start and again for h and ?. It ends in a line break and the
// prompt begins with one, so an empty line stands between the help and the next prompt.
const char kHelp[] =
    "quit: quit Q850demo.exe\r\nd [page]: DumpPage(or dump next page)\r\nb block: change to block\r\nf page data: Fill "
    "Page with data\r\nt block:Test Block\r\nTA :Test ALL Block\r\nerase: Erase Block\r\nr: reset flash\r\ns: show "
    "Flash status\r\nh/?: Show help message\r\n";

// Each conversion in f must take an int, because all four values are passed as ints and the
// surplus ones are ignored. Text past 255 characters is cut off, so longer output is joined from
// several calls.
std::string format(const char* f, int a, int b = 0, int c = 0, int d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// The position line gives the block in decimal and in at least three hex digits, the page without
// padding: block 193, page 0 reads "Block=193(0C1), Page=0(0)".
std::string block_page(int block, int page) { return format("Block=%d(%03X), Page=%d(%X)", block, block, page, page); }

// The start of a run on a 4 MB board, up to its first prompt.
std::string start(const std::string& find = "Find Q850, flash size=4 M bytes\r\n") {
    // The position line follows the help with no prompt before it, since the shell reports block
    // 0, page 0 before it reads a command.
    return "\r\nQ850 Demo Program : " + find + kHelp + block_page(0, 0);
}

const char kPrompt[] = "\r\n[Q850:4M]";

// A command line as the shell echoes it, after its prompt.
std::string typed(const std::string& line, const char* prompt = kPrompt) { return prompt + line + "\r\n"; }

// Expected text of one page dump: 32 rows of 16 main bytes, each row headed by its offset, as in
// "016(010):", then the 16 spare bytes on one line. bytes must hold at least 528 values, as the
// index is not checked. No line break ends the text, because the next prompt brings its own.
std::string dump(int block, int page, const std::vector<int>& bytes) {
    std::string s = block_page(block, page);
    for (int i = 0; i < 512; ++i) {
        if (i % 16 == 0) s += format("\r\n%03d(%03X):", i, i);
        s += format(" %02X", bytes[i]);
    }
    s += "\r\nSpare data are:";
    for (int i = 512; i < 528; ++i) s += format(" %02X", bytes[i]);
    return s;
}
// 528 is a full page: 512 main bytes and 16 spare bytes.
std::vector<int> filled(int v) { return std::vector<int>(528, v); }

// The digits that follow each marker, shown as #.
std::string hide_numbers_after(std::string s, const std::string& marker) {
    // Each search resumes behind the marker just handled, so the loop moves on even where nothing
    // is replaced. "[time=12 ms]" becomes "[time=# ms]". A marker without digits behind it stays
    // as it is, so a missing number still fails the comparison.
    for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at)) {
        at += marker.size();
        size_t end = at;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        if (end > at) s.replace(at, end - at, "#");
    }
    return s;
}

// Times differ with the machine's speed: shown as # in the comparison.
std::string without_times(const std::string& s) {
    return hide_numbers_after(hide_numbers_after(s, "[time="), "Erase success.(");
}

// Returns what stands between the brackets of the last "display [" line, since each later match
// replaces the earlier one. The 9 is the length of that marker. Without any such line the result
// is empty.
std::string last_display(const std::string& err) {
    std::string shown;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("display [");
        if (at != std::string::npos) shown = line.substr(at + 9, line.find(']', at) - at - 9);
    }
    return shown;
}

// "quit now" only brings the next prompt, while "QuIt" ends the run, so the word must stand alone
// but its case is free. Both programs share the Q850 banner and differ in the board they find by
// default. The display shows the size digit for 4 and 8 MB and a blank for larger chips; its last
// digit is that of the board model.
TEST(NandShell, FindsTheBoardShowsItAndQuitsOnAWholeQuitLine) {
    struct Case {
        const char* program;
        const char* machine;
        const char* find;
        const char* prompt;
        const char* display;
    } cases[] = {
        {"Q850DEMO", "", "Find Q850, flash size=4 M bytes\r\n", "\r\n[Q850:4M]", "0.4.8 5 0"},
        {"Q851DEMO", "", "Find Q851, flash size=8 M bytes\r\n", "\r\n[Q851:8M]", "0.8.8 5 1"},
        {"Q850DEMO", "board=q852", "Find Q852, flash size=16 M bytes\r\n", "\r\n[Q852:16M]", "0. .8 5 2"},
        {"Q851DEMO", "board=q853", "Find Q853, flash size=64 M bytes\r\n", "\r\n[Q853:64M]", "0. .8 5 3"},
        {"Q850DEMO", "board=q854", "Find Q854, flash size=128 M bytes\r\n", "\r\n[Q854:128M]", "0. .8 5 4"},
        // A controller that puts the board at 0x0100 and selects the chip with PIO20.
        {"Q851DEMO", "type=0x53", "Find Q851, flash size=8 M bytes\r\n", "\r\n[Q851:8M]", "0.8.8 5 1"},
        // 32 MB has no board model: no line, no model digit.
        {"Q850DEMO", "board=q852,nand-chip=0x75", "", "\r\n[Q85?:32M]", "0. .8 5  "},
    };
    for (const Case& k : cases) {
        auto r = run_program(k.program, "quit now\rQuIt\r", {.machine = std::string("panel=on,") + k.machine});
        EXPECT_EQ(r.status, 0) << k.program << " " << k.machine << r.err;
        // Nothing may follow the echo of the quit line: the shell leaves without a closing
        // message.
        EXPECT_TRUE(SameText(start(k.find) + typed("quit now", k.prompt) + typed("QuIt", k.prompt), r.out))
            << k.program << " " << k.machine;
        EXPECT_EQ(last_display(r.err), k.display) << k.program << " " << k.machine;
    }
}

// Both cases give the same message and exit status 0, with no help text and no prompt. The input
// is empty because the program ends before it asks for a command.
TEST(NandShell, NoBoardOrAnUnknownChipEndsTheProgram) {
    for (const char* machine : {"board=none", "nand-chip=0x12"}) {
        auto r = run_program("Q850DEMO", "", {.machine = machine});
        EXPECT_EQ(r.status, 0) << machine << r.err;
        EXPECT_TRUE(SameText("\r\nQ850 Demo Program : Can not find any Q85x board", r.out)) << machine;
    }
}

// An empty socket has nothing to keep: the run makes no chip file for it.
TEST(NandShell, NoChipIsNotFoundAndMakesNoStateFile) {
    std::string dir = kelm_test::make_state_dir();
    auto r = run_program("Q850DEMO", "", {.machine = "nand-chip=0x00", .state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("\r\nQ850 Demo Program : Can not find any Q85x board", r.out));
    // rfind with position 0 can match only at the start of the name, so this rejects files that
    // begin with "nand-" and lets others be.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("nand-", 0), std::string::npos) << e.path();
}

// Each dump moves the current page on by one, and an empty line after a dump gives the next page.
// b alone only shows the position, and b with a number changes the block but keeps the page: after
// the dump of page 7, "b 511" shows block 511, page 8.
TEST(NandShell, DumpAdvancesThroughPagesAndBlocksAndWraps) {
    auto ff = filled(0xFF);
    auto r = run_program("Q850DEMO", "d 3\rb\rD\r\rd 99\rdx\rb 511\rd 15\rb\rb 512\rb -1\rbz\rquit\r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = start() + typed("d 3") + dump(0, 3, ff) + typed("b") + block_page(0, 4) + typed("D") +
                       dump(0, 4, ff) + typed("") + dump(0, 5, ff) +
                       // A number out of range, or no number, keeps the current page.
                       typed("d 99") + dump(0, 6, ff) + typed("dx") + dump(0, 7, ff) + typed("b 511") +
                       block_page(511, 8) + typed("d 15") + dump(511, 15, ff) +
                       // After the last page of the last block: block 0, page 0.
                       typed("b") + block_page(0, 0) + typed("b 512") + block_page(0, 0) + typed("b -1") +
                       block_page(0, 0) + typed("bz") + block_page(0, 0) + typed("quit");
    EXPECT_TRUE(SameText(want, r.out));
}

// Without a data value the fill counts up from the page number; with one, every byte gets that
// value. Page 40 is past the 16 pages of a block and gives an error, f alone gives the usage line,
// and "f x" prints nothing.
TEST(NandShell, FillProgramsAPageAndLeavesTheChipProtected) {
    auto r = run_program("Q850DEMO", "f 5\rd 5\rf 5 0x41\rs\rd 5\rf 40\rf\rf x\rf 3 -1\rd 3\rquit\r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> counting(528);
    for (int i = 0; i < 528; ++i) counting[i] = (i + 5) & 0xFF;
    // 251 + 5 = 256 wraps to 0, so the expected page covers a count that runs past 0xFF.
    EXPECT_EQ(counting[251], 0);
    // Programming only clears bits: 0x41 over the counting bytes.
    std::vector<int> anded(528);
    // The second fill goes over a page that was not erased: byte 0 holds 0x05 and ends as 0x05 &
    // 0x41 = 0x01.
    for (int i = 0; i < 528; ++i) anded[i] = counting[i] & 0x41;
    // -1 is shown as 16 bits, 0xFFFF, but only its low byte 0xFF reaches the page, which therefore
    // still dumps as erased. Status 40 is ready and write-protected.
    std::string want = start() + typed("f 5") + "Fill page 5 start with 0x5(5)[time=# ms]" + typed("d 5") +
                       dump(0, 5, counting) + typed("f 5 0x41") + "Fill page 5 with 0x41(65)[time=# ms]" + typed("s") +
                       "Status=40" + typed("d 5") + dump(0, 5, anded) + typed("f 40") + "Page number Error" +
                       typed("f") + "use : F page data\r\nuse 0x for Hex data" + typed("f x") + typed("f 3 -1") +
                       "Fill page 3 with 0xFFFF(-1)[time=# ms]" + typed("d 3") + dump(0, 3, filled(0xFF)) +
                       typed("quit");
    EXPECT_TRUE(SameText(want, without_times(r.out)));
}

TEST(NandShell, AFillThatTheChipRefusesShowsItsCode) {
    // Block 193 is factory-bad: the program fails (status 0xC1, code 1) and the chip ends protected.
    auto r = run_program("Q850DEMO", "b 193\rf 4 0x11\rs\rd 4\rquit\r");
    EXPECT_EQ(r.status, 0) << r.err;
    // Status 41 is the ready bit 0x40 with the fail bit 0x01 still set; 0x80 is gone because the
    // chip is protected again. Page 4 reads 0xFF throughout, as the factory marks sit on pages 0
    // and 1.
    std::string want = start() + typed("b 193") + block_page(193, 0) + typed("f 4 0x11") +
                       "Fill page 4 with 0x11(17)[Write error=1]" + typed("s") + "Status=41" + typed("d 4") +
                       dump(193, 4, filled(0xFF)) + typed("quit");
    // A refused fill prints its code in place of the time, so the output is compared unfiltered.
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(NandShell, EraseAsksFirstAndLeavesTheChipWritable) {
    // erase12 picks block 12 even when the answer cancels; only y or Y erases.
    auto r = run_program("Q850DEMO", "f 2 0\rerase12\rnb\rERASE 12\rYs\rd 2\rb 0\rd 2\rerase 193\ryquit\r");
    EXPECT_EQ(r.status, 0) << r.err;
    // The question takes a single key without Enter and does not echo it: in "nb\r" the n cancels
    // and b is already the next command. That b shows page 2, since a fill moves to its page
    // without advancing, unlike a dump, after which "b 0" shows page 3.
    std::string want = start() + typed("f 2 0") + "Fill page 2 with 0x0(0)[time=# ms]" + typed("erase12") +
                       "Do you want erase blcok 12(  C)?" + typed("b") + block_page(12, 2) + typed("ERASE 12") +
                       "Do you want erase blcok 12(  C)?\r\nErase blcok 12(  C)...Erase success.(#ms)" + typed("s") +
                       "Status=C0" + typed("d 2") + dump(12, 2, filled(0xFF)) +
                       // The fill went to block 0, which the erase left alone.
                       typed("b 0") + block_page(0, 3) + typed("d 2") + dump(0, 2, filled(0)) + typed("erase 193") +
                       // A factory-bad block refuses the erase.
                       "Do you want erase blcok 193( C1)?\r\nErase blcok 193( C1)...\r\nerror code=1" + typed("quit");
    EXPECT_TRUE(SameText(want, without_times(r.out)));
}

// Expected report of one block test, matched letter for letter, spelling included. On a bad block
// both erases fail with code 1, and the erase check counts 2 errors, which fits the two 0x00 mark
// bytes on pages 0 and 1. The restore still reports OK.
std::string block_test(int b, bool bad = false) {
    std::string s = format("\r\nTest Blcok %d(%X)...", b, b) + "\r\nBackup data ...\r\nErase ...";
    if (!bad)
        return s +
               "\r\nErase check...OK\r\nWrite test pattern & check...OK\r\nErase ...\r\nRestore the saved data...OK";
    return s + "\r\nErase rerror code=1\r\nErase check...error count=2\r\nWrite test pattern & check...error count=#" +
           "\r\nErase ...\r\nErase rerror code=1\r\nRestore the saved data...OK";
}

// Only the pattern count is hidden; the erase check's count of 2 is compared exactly.
std::string without_pattern_counts(const std::string& s) {
    return hide_numbers_after(s, "Write test pattern & check...error count=");
}

// Three runs share one state folder, so the page filled in the first must survive its own block
// test and two passes over all blocks in the second.
TEST(NandShell, BlockTestsRestoreTheDataAndReportTheirErrors) {
    std::string state = make_state_dir();
    auto r = run_program("Q850DEMO", "f 3 0x5A\rt\rt a\rt 999\rt 2\rt 40\rd 3\rquit\r",
                         {.machine = "nand-bad=40", .state_dir = state});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> page3 = filled(0x5A);
    // t alone tests the current block, while "t a" and "t 999" do nothing. A test leaves the
    // position alone: after "t 40", "d 3" still dumps block 0.
    std::string want = start() + typed("f 3 0x5A") + "Fill page 3 with 0x5A(90)[time=# ms]" + typed("t") +
                       block_test(0) + typed("t a") + typed("t 999") + typed("t 2") + block_test(2) + typed("t 40") +
                       block_test(40, true) + typed("d 3") + dump(0, 3, page3) + typed("quit");
    EXPECT_TRUE(SameText(want, without_pattern_counts(without_times(r.out))));

    // All blocks: every block is tested, the failing ones are listed.
    r = run_program("Q850DEMO", "ta\rTA\rquit\r", {.machine = "nand-bad=40", .state_dir = state});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string all;
    for (int b = 0; b < 512; ++b) all += block_test(b, b == 40);
    // The list of failing blocks follows the last block's OK directly, with no line break between
    // them.
    all += "<EB:40>\r\n1 errors";
    want = start() + typed("ta") + all + typed("TA") + all + typed("quit");
    EXPECT_TRUE(SameText(want, without_pattern_counts(r.out)));

    // The restored page is still there in the next run.
    r = run_program("Q850DEMO", "d 3\rquit\r", {.state_dir = state});
    EXPECT_TRUE(SameText(start() + typed("d 3") + dump(0, 3, page3) + typed("quit"), r.out));
    // With an error code passed in, a failed clean-up does not throw and cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
}

TEST(NandShell, AllBlocksGoodSaysAllOk) {
    auto r = run_program("Q850DEMO", "ta\rquit\r", {.machine = "nand-bad=none"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string all;
    for (int b = 0; b < 512; ++b) all += block_test(b);
    // Good blocks print neither times nor counts, so this output needs no filter.
    EXPECT_TRUE(SameText(start() + typed("ta") + all + "\r\nALL OK." + typed("quit"), r.out));
}

// r and reset do the same, x and q are passed over without a message, and only the full word quit
// ends the run. After a reset the status is 40, so the chip is still write-protected.
TEST(NandShell, ResetStatusHelpAndUnknownCommands) {
    auto r = run_program("Q850DEMO", "r\rs\rh\r?\rx\rq\rreset\rquit\r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = start() + typed("r") + "Reset Flash" + typed("s") + "Status=40" + typed("h") + kHelp +
                       typed("?") + kHelp + typed("x") + typed("q") + typed("reset") + "Reset Flash" + typed("quit");
    EXPECT_TRUE(SameText(want, r.out));
}

}  // namespace
