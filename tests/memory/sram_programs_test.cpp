// Q857DEMO and Q858DEMO, the SRAM board menus, with scripted answers: their
// console text and what lands in the board's memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::read_file;
using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// What differs between the two programs; the menu wording and the pause are shared. title and date
// are whole banner lines with their line ends. one_byte and run_line are printf formats for three
// ints: address, data written, data read. The boards have CR LF and LF CR the opposite way round
// in them, so neither format can stand in for the other.
struct Board {
    const char* program;
    const char* title;
    const char* date;
    const char* size;
    const char* one_byte;  // result line of option 1
    const char* run_line;  // result line of option 3
    const char* file;      // contents in the state folder
};
const Board kQ857 = {"Q857DEMO",
                     "|     Demo program for Kelm-R4 + Q857      |\r\n",
                     "|             [28,June,2002]              |\r\n",
                     "128K",
                     "\r\nAddr[%5u]: Write data = %3d ,Read data = %3d.",
                     "\n\r Addr[%5u]: Write data = %3d ,Read data = %3d.",
                     "sram-q857.bin"};
const Board kQ858 = {"Q858DEMO",
                     "|     Demo program for Kelm-R4 + Q858      |\r\n",
                     "|             [28,Juiy,2002]              |\r\n",
                     "512K",
                     "\n\rAddr[%5u]: Write data = %3d ,Read data = %3d.",
                     "\r\nAddr[%5u]: Write data = %3d ,Read data = %3d.",
                     "sram-q858.bin"};

// Passes four ints whatever f asks for; printf ignores those left over, so f may hold up to four
// int conversions but no string or long. Text beyond 255 characters is cut.
std::string format(const char* f, int a, int b = 0, int c = 0, int d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

std::string banner(const Board& b) {
    return std::string("\r\n*******************************************\r\n") + b.title +
           "|                                         |\r\n" + b.date +
           "*******************************************\r\n";
}

// The menu, the answer typed and the empty line after it.
std::string choose(const Board& b, const std::string& answer) {
    std::string sz = b.size;
    // The answer stands as the program echoes it, so an empty line typed at the prompt is
    // choose(b, "") and leaves just the line ends.
    return "\r\n1) Use [Absolute address] method to test 1 byte of " + sz + " SRAM\r\n" +
           "2) Use [Block ,Offset] method to test 1 byte of " + sz + " SRAM\r\n" +
           "3) Use [Absolute address] method to test N byte of " + sz + " SRAM\r\n" +
           "4) Use [Block ,Offset] method to test N byte of " + sz + " SRAM\r\n" + "\r\n" +
           "5) Quits demo program\r\n\r\n" + "Choose an option and press [Enter]:" + answer + "\r\n\r\n";
}

// Follows the outcome of options 1 to 4. The k in the scripts answers it: one key without Enter,
// not echoed and so absent from the expected text.
const char kPause[] = "\r\nPress any key to continue...\r\n";

TEST(SramMenu, BannerMenuAndChoicesNotOnTheMenu) {
    for (const Board* b : {&kQ857, &kQ858}) {
        // An empty line, a number not on the menu and text show the menu again at once.
        auto r = run_program(b->program, "\r9\rx\r5\r");
        EXPECT_EQ(r.status, 0) << b->program << r.err;
        // Four answers give four menus with no kPause between them; the 5 then ends the program
        // with status 0.
        EXPECT_TRUE(SameText(banner(*b) + choose(*b, "") + choose(*b, "9") + choose(*b, "x") + choose(*b, "5"), r.out))
            << b->program;
    }
}

// Three writes in one run: address 65535, block 3 offset 10 (byte 3 * 128 + 10 = 394) and block
// 1024 offset 5 (byte 131077, which just the 512 KB board has). The console is checked first, then
// the saved memory.
TEST(SramMenu, OneByteByAbsoluteAddressAndByBlock) {
    for (const Board* b : {&kQ857, &kQ858}) {
        std::string state = make_state_dir();
        // Data 300 writes its low byte 44; block 1024 is beyond the Q857 only.
        auto r = run_program(b->program, "1\r65535\r55\rk2\r3\r10\r300\rk2\r1024\r5\r7\rk5\r", {.state_dir = state});
        EXPECT_EQ(r.status, 0) << b->program << r.err;
        bool small = b == &kQ857;
        // Option 2 prints the number typed, 300, as the data written but reads back 300 - 256 =
        // 44. A refused call shows its error code, -10, in the place of the data read.
        std::string want =
            banner(*b) + choose(*b, "1") + "Please input a absolute addrss ( 0-65535 ) to write SRAM:65535\r\n" +
            "Please input data( 0-255) to write SRAM:55\r\n" + format(b->one_byte, 65535, 55, 55) + kPause +
            choose(*b, "2") + "Please select block ( 0-1023 ) to write SRAM:3\r\n" +
            "Please select offset( 0-127 ) to write SRAM:10\r\n" + "Please input data( 0-255 ) to write SRAM:300\r\n" +
            "\r\n[   3, 10]: Write data = 300 ,Read data =  44." + kPause + choose(*b, "2") +
            "Please select block ( 0-1023 ) to write SRAM:1024\r\n" +
            "Please select offset( 0-127 ) to write SRAM:5\r\n" + "Please input data( 0-255 ) to write SRAM:7\r\n" +
            (small ? "\r\n[1024,  5]: Write data =   7 ,Read data = -10."
                   : "\r\n[1024,  5]: Write data =   7 ,Read data =   7.") +
            kPause + choose(*b, "5");
        EXPECT_TRUE(SameText(want, r.out)) << b->program;
        std::string mem = read_file(state + "/" + b->file);
        // The file holds the whole memory, 128 * 1024 or 512 * 1024 bytes. This is an ASSERT
        // because the indexing below needs that length.
        ASSERT_EQ(mem.size(), small ? 131072u : 524288u) << b->program;
        EXPECT_EQ(uint8_t(mem[65535]), 55);
        EXPECT_EQ(uint8_t(mem[3 * 128 + 10]), 44);
        // 131077 - 131072 = 5, so byte 5 is where the 7 would land if the block number wrapped
        // round on the 128 KB board.
        if (small)
            EXPECT_EQ(uint8_t(mem[5]), 0) << "refused, not written to a page the board mirrors";
        else
            EXPECT_EQ(uint8_t(mem[1024 * 128 + 5]), 7);
        std::error_code ec;
        std::filesystem::remove_all(state, ec);
    }
}

TEST(SramMenu, NBytesByAbsoluteAddressCrossIntoTheNextPage) {
    for (const Board* b : {&kQ857, &kQ858}) {
        std::string state = make_state_dir();
        // 65500 + 100 bytes: the module goes on to 65599, the printed address wraps to 0.
        // N above 100 is held to the 100-byte buffers; N of 0 does nothing.
        auto r = run_program(b->program, "3\r65500\r9\r100\rk3\r10\r8\r150\rk3\r0\r1\r0\rk5\r", {.state_dir = state});
        EXPECT_EQ(r.status, 0) << b->program << r.err;
        std::string lines1, lines2;
        // At i = 36 the sum is 65536 and the printed address becomes 0; the last line shows 65599
        // & 0xFFFF = 63.
        for (int i = 0; i < 100; ++i) lines1 += format(b->run_line, (65500 + i) & 0xFFFF, 9, 9);
        for (int i = 0; i < 100; ++i) lines2 += format(b->run_line, 10 + i, 8, 8);
        std::string want =
            banner(*b) + choose(*b, "3") + "Please input a absolute addrss ( 0-65535 ) to write SRAM:65500\r\n" +
            "Please input data( 0-255 ) to write SRAM:9\r\n" + "Please input N(0-100) byte to write SRAM:100\r\n" +
            lines1 + kPause + choose(*b, "3") + "Please input a absolute addrss ( 0-65535 ) to write SRAM:10\r\n" +
            "Please input data( 0-255 ) to write SRAM:8\r\n" + "Please input N(0-100) byte to write SRAM:150\r\n" +
            lines2 + kPause + choose(*b, "3") + "Please input a absolute addrss ( 0-65535 ) to write SRAM:0\r\n" +
            "Please input data( 0-255 ) to write SRAM:1\r\n" + "Please input N(0-100) byte to write SRAM:0\r\n" +
            kPause + choose(*b, "5");
        EXPECT_TRUE(SameText(want, r.out)) << b->program;
        std::string mem = read_file(state + "/" + b->file);
        ASSERT_FALSE(mem.empty());
        // 65599 is 512 * 128 + 63, so the run went on past 64 KB in memory although the console
        // showed address 63.
        EXPECT_EQ(uint8_t(mem[65599]), 9) << "page 512";
        EXPECT_EQ(uint8_t(mem[109]), 8);
        EXPECT_EQ(uint8_t(mem[110]), 0) << "nothing past 100 bytes";
        // Byte 0 covers two cases: the first run did not wrap to it as the printed address did,
        // and the third, with data 1 and N of 0, left it alone.
        EXPECT_EQ(uint8_t(mem[0]), 0);
        std::error_code ec;
        std::filesystem::remove_all(state, ec);
    }
}

// Option 4 counts the offset up and keeps the block: offsets 126 and 127 of block 2 are written,
// and 128 is answered with -2 instead of moving on to block 3 offset 0.
TEST(SramMenu, NBytesByBlockRunPastTheOffsetRange) {
    auto r = run_program("Q857DEMO", "4\r2\r126\r9\r3\rk5\r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want =
        banner(kQ857) + choose(kQ857, "4") + "Please select block (0-1023) to write SRAM:2\r\n" +
        "Please select offset(0-127) to write SRAM:126\r\n" + "Please input data(0-255) to write SRAM:9\r\n" +
        "Please input N(0-100) byte to write SRAM:3\r\n" + "\r\n[   2,126]: Write data =   9 ,Read data =   9." +
        "\r\n[   2,127]: Write data =   9 ,Read data =   9." + "\r\n[   2,128]: Write data =   9 ,Read data =  -2." +
        kPause + choose(kQ857, "5");
    EXPECT_TRUE(SameText(want, r.out));
}

}  // namespace
