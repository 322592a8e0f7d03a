// The ten encoder programs with scripted keys: their exact console text on
// the new and the old board, the refusals, the read-back checks of the test
// programs, and counts that a scripted shaft moves.
#include <string>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// The programs end their own lines with \n\r while typed answers are echoed with \r\n. The text is
// compared exactly, so the two orders must not be mixed up.
const std::string kMenu =
    "1) Set Channel mode \n\r2) Get Line state \n\r3) Set XOR \n\r4) Read Encoder \n\r5) Reset Encoder \n\r"
    "6) Set Indexlatch \n\r7) Clear Latch \n\r8) Set Present Value \n\r9) Get Index Latch Status \n\r"
    "10) Quit program \n\r";
const std::string kPause = "Press any key to continue...\n\r";

// The numbers are printed in decimal: IDs 0x73 and 0x72 show as 115 and 114, and library version
// 0x1004 as 4100. On an old board the failure code -3 appears in place of the lattice version.
std::string banner(const std::string& board, int id, int lattice) {
    return "\n\rDemo program for Kelm-R4 + " + board + "\n\rThe " + board + " HardwareID: " + std::to_string(id) +
           "\n\rThe " + board + " Lattice Version :" + std::to_string(lattice) + "\n\rThe " + board +
           " Lib Version: 4100 \n\rThe Lib Data:Jul 29 2011\n\r";
}

// An answer typed at a Scanf prompt, as the line editor echoes it.
std::string typed(const std::string& s) { return s + "\r\n"; }

TEST(EncoderMenu, ChoicesOffTheMenuRedrawItWithoutThePause) {
    // The keys answer the menu with an empty line, 0, 11, -1 and x, then 10 to quit. No key for a
    // pause is scripted, so a pause after a wrong choice would swallow part of the next answer.
    auto r = run_program("Q962DEMO", "\r0\r11\r-1\rx\r10\r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = banner("Q962", 115, 5) + kMenu + typed("") + kMenu + typed("0") + kMenu + typed("11") +
                           kMenu + typed("-1") + kMenu + typed("x") + kMenu + typed("10");
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderMenu, ItemsOnANewBoard) {
    // Each group is a menu number and its answers, each ended by \r, and then a space that
    // dismisses the pause. One key too many or too few would shift all the items after it.
    auto r = run_program("Q962DEMO",
                         "1\r5\r9\r "       // bad axis and bad mode: only the axis is told
                         "1\r2\r9\r "       // bad mode
                         "1\r2\r3\r "       // mode set and read back
                         "3\r1\r1\r "       // XOR
                         "3\r1\r2\r "       // a refused XOR value
                         "2\r1\r "          // line states
                         "8\r1\r100000\r "  // preset, then the count carries it
                         "4\r1\r "
                         "4\r0\r "
                         "5\r4\r "
                         "6\r3\r2\r "  // a refused latch value
                         "6\r3\r1\r "
                         "9\r3\r "
                         "7\r3\r "
                         "7\r7\r "
                         "10\r");
    EXPECT_EQ(r.status, 0) << r.err;
    // Items 7 and 9 ask for the axis with slightly different spacing, so their prompts are written
    // out where they occur.
    const std::string ask = "Select Channel(1~3): ";
    const std::string mode = "Select mode:\n\r     1. CW/CCW mode 2. Pulse/Direction mode 3. A/B phase mode \n\r";
    std::string expected = banner("Q962", 115, 5);
    // Axis 5 is not refused at once: the mode is still asked for, and only then does the axis
    // message appear, with nothing said about mode 9.
    expected += kMenu + typed("1") + ask + typed("5") + mode + typed("9") + "Unknow Channel Number!!\r\n\r\n" + kPause;
    expected += kMenu + typed("1") + ask + typed("2") + mode + typed("9") + "Unknow Mode Setting!!\r\n\r\n" + kPause;
    expected += kMenu + typed("1") + ask + typed("2") + mode + typed("3") + "\n\rch2: mode=>3\n\r\n\r" + kPause;
    expected +=
        kMenu + typed("3") + ask + typed("1") + "Set XOR(0~1): " + typed("1") + "\n\rch1 XOR: 1\n\r\n\r" + kPause;
    expected +=
        kMenu + typed("3") + ask + typed("1") + "Set XOR(0~1): " + typed("2") + "Unknow XOR Setting!!\r\n\r\n" + kPause;
    // XOR 1 on axis 1 inverts its idle lines; the index of the still shaft is low.
    expected += kMenu + typed("2") + ask + typed("1") + "\n\rch1: A:1 B:1 C:1\n\r\n\r" + kPause;
    expected +=
        kMenu + typed("8") + ask + typed("1") + "Set Present value: " + typed("100000") + "\n\r100000 \n\r" + kPause;
    // The still shaft has a count of 0, so the value shown is the preset alone. It is the 32-bit
    // read that carries it here, as the refusal on the old board shows.
    expected += kMenu + typed("4") + ask + typed("1") + "\n\rch1 Encoder value: 100000\n\r\n\r" + kPause;
    expected += kMenu + typed("4") + ask + typed("0") + "Unknow Channel number!!\r\n\r\n" + kPause;
    expected += kMenu + typed("5") + ask + typed("4") + "Unknow Channel number!!\r\n\r\n" + kPause;
    expected += kMenu + typed("6") + ask + typed("3") + "latch enable(0/1):" + typed("2") +
                "Unknow latch setting!!\r\n\r\n" + kPause;
    expected += kMenu + typed("6") + ask + typed("3") + "latch enable(0/1):" + typed("1") +
                "\n\rch3: latch_state=>0 latch_enable=>1 \n\r\n\r" + kPause;
    expected += kMenu + typed("9") + "Select Channel(1~3):" + typed("3") +
                "ch3: latched_status=>0 latched_enable=>1\n\r" + kPause;
    expected +=
        kMenu + typed("7") + "Select Channel(1~3)" + typed("3") + "\n\rch3 clear latched success\n\r\n\r" + kPause;
    expected += kMenu + typed("7") + "Select Channel(1~3)" + typed("7") + "Unknow Channel Number!!\r\n\r\n" + kPause;
    // Item 10 leaves at once, so neither a pause text nor a space follows it.
    expected += kMenu + typed("10");
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderMenu, OldBoardRefusesTheNewBoardsItems) {
    auto r = run_program("Q962DEMO", "4\r1\r 6\r2\r1\r 9\r3\r 7\r1\r 10\r", {.machine = "enc-board=old"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ask = "Select Channel(1~3): ";
    std::string expected = banner("Q962", 0, -3);
    // The old board refuses the 32-bit read, and the program prints an error in place of a count.
    expected += kMenu + typed("4") + ask + typed("1") + "\n\rRead encoder value error\n\r" + kPause;
    // The refused latch call shows nothing but blank lines, whereas items 9 and 7 below report
    // their failure in words.
    expected += kMenu + typed("6") + ask + typed("2") + "latch enable(0/1):" + typed("1") + "\n\r\n\r" + kPause;
    expected += kMenu + typed("9") + "Select Channel(1~3):" + typed("3") + "Get ch3 latched error \n\r" + kPause;
    expected +=
        kMenu + typed("7") + "Select Channel(1~3)" + typed("1") + "\n\rch1 clear latched failed\n\r\n\r" + kPause;
    expected += kMenu + typed("10");
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderMenu, Q961HasTwoAxesAndShowsTheResetResult) {
    // Axis 3 exists on a Q962 but is refused here. Only this program prints the result of the
    // reset, 0 for success.
    auto r = run_program("Q961DEMO", "5\r2\r 5\r3\r 2\r3\r 10\r");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ask = "Select Channel(1~2): ";
    std::string expected = banner("Q961", 114, 5);
    expected += kMenu + typed("5") + ask + typed("2") + "\n\rch2: resetencoder=>0\n\r\n\r" + kPause;
    expected += kMenu + typed("5") + ask + typed("3") + "Unknow Channel number!!\r\n\r\n" + kPause;
    expected += kMenu + typed("2") + ask + typed("3") + "Unknow Channel Number!!\r\n\r\n" + kPause;
    expected += kMenu + typed("10");
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderMenu, ReadsTheCountAShaftTurnedAndTheIndexLatch) {
    // Mode 3 and the latch on axis 2, then 250 steps forward; the index every 100 steps
    // (the shaft starts at 50): the latch holds the count at the first index, 50.
    auto r = run_program("Q962DEMO", "1\r2\r3\r 6\r2\r1\r 4\r2\r 7\r2\r 4\r2\r 10\r",
                         {.machine = "key-delay=150,enc2=0/1000@2100/0@2350,enc2-index=100"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The index passes at counts 50 and 150. Seeing 50 after the shaft has stopped shows that the
    // latch keeps the first one, and the 250 checked below appears only after item 7 has cleared
    // it.
    EXPECT_NE(r.out.find("ch2 Encoder value: 50\n\r"), std::string::npos) << kelm_test::visible(r.out);
    EXPECT_NE(r.out.find("ch2 clear latched success"), std::string::npos);
    EXPECT_NE(r.out.find("ch2 Encoder value: 250\n\r"), std::string::npos) << kelm_test::visible(r.out);
}

const std::string kTestHead962 = "\nHardware ID is 0x73\nLattice Version=0005\nLibrary version=1003\nLibrary date=41";
TEST(EncoderTest, AsksAgainForABadModeAndRunsUntilAnotherKey) {
    // XOR key 7 counts as 1; mode keys 0, 4 and x are asked again; z ends.
    auto r = run_program("Q962TEST", "13004x271z", {.machine = "key-delay=50"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mode = [&](int i) { return "\nmode" + std::to_string(i) + " = (1=cw/ccw,2=pulse/dir,3=a/b) ?"; };
    // The mode prompt for axis 2 appears four times: once as usual and once more after each of the
    // three refused keys. The XOR prompts are never repeated.
    std::string expected = kTestHead962 + "\nxor1=(0 or 1)?" + mode(1) + "\nxor2=(0 or 1)?" + mode(2) + mode(2) +
                           mode(2) + mode(2) + "\nxor3=(0 or 1)?" + mode(3);
    // The digits stand in the order C, B, A. All the lines idle low, so an axis with XOR 1 shows
    // 111 and one with XOR 0 shows 000.
    expected +=
        "\nxor1=1 enc1=0 mode1=3 Z1B1A1=111 \nxor2=0 enc2=0 mode2=2 Z2B2A2=000 \nxor3=1 enc3=0 mode3=1 Z3B3A3=111 \n";
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderTest, OldBoardCannotReadThirtyTwoBitsSoDEnds) {
    // The six set-up keys are followed by d, which switches to the 32-bit read. The old board
    // refuses that read, and the program ends with status 0 without a further key.
    auto r = run_program("Q962TEST", "131313d", {.machine = "key-delay=50,enc-board=old"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mode = [&](int i) { return "\nmode" + std::to_string(i) + " = (1=cw/ccw,2=pulse/dir,3=a/b) ?"; };
    // This line of counts comes from the 24-bit read, which works on both boards, so it is
    // complete before d arrives.
    std::string expected =
        "\nHardware ID is 0x0\nThe hardware can't use Q962_GetLatticeVersion()\nLibrary version=1003"
        "\nLibrary date=41\nxor1=(0 or 1)?" +
        mode(1) + "\nxor2=(0 or 1)?" + mode(2) + "\nxor3=(0 or 1)?" + mode(3) +
        "\nxor1=1 enc1=0 mode1=3 Z1B1A1=111 \nxor2=1 enc2=0 mode2=3 Z2B2A2=111 "
        "\nxor3=1 enc3=0 mode3=3 Z3B3A3=111 \n";
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderTest, CpldVersionZeroCannotBeShown) {
    auto r = run_program("Q962TEST", "131313q", {.machine = "key-delay=50,enc-cpld=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the very start, so this checks a prefix. The ID 0x73
    // shows that the board was detected as new although its version cannot be shown.
    EXPECT_EQ(
        r.out.rfind("\nHardware ID is 0x73\nThe hardware can't use Q962_GetLatticeVersion()\nLibrary version=1003", 0),
        0u)
        << kelm_test::visible(r.out);
}

TEST(EncoderTest, IndexBitDifferingFromLineCEndsWithStatusOne) {
    auto r = run_program("Q962TEST", "131313", {.machine = "key-delay=50,enc2-index=chatter"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The program stops in the middle of the line for axis 2: its count and mode are out, but the
    // line states are replaced by the error text. Axis 3 is never reached.
    const std::string tail =
        "\nxor1=1 enc1=0 mode1=3 Z1B1A1=111 \nxor2=1 enc2=0 mode2=3 \nQ962_GetIndex() function error\n";
    // Without this check, an output shorter than the tail would make the subtraction below wrap,
    // and substr would throw instead of giving a readable failure.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_TRUE(SameText(tail, r.out.substr(r.out.size() - tail.size())));
}

TEST(EncoderTest, ModeReadBackDifferingFromTheTypedOneEndsWithStatusOne) {
    // A Q962 where Q961TEST expects a Q961: its ID does not match, so the driver takes the old
    // layout, whose control ports are count bytes of the newer board and read mode 0.
    auto r = run_program("Q961TEST", "1313", {.machine = "board=q962,key-delay=50"});
    EXPECT_EQ(r.status, 1) << r.err;
    auto mode = [&](int i) { return "\nmode" + std::to_string(i) + " = (1=cw/ccw,2=pulse/dir,3=a/b) ?"; };
    std::string expected =
        "\nHardware ID is 0x0\nThe hardware can't use Q961_GetLatticeVersion()\nLibrary version=1003"
        "\nLibrary date=41\nxor1=(0 or 1)?" +
        mode(1) + "\nxor2=(0 or 1)?" + mode(2) + "\nQ961_GetMode() function error(00)\n";
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderTest, KeysResetAxesAndSwitchTheReadWidth) {
    // Axis 1 (XOR 0, A/B) goes 5 steps back: the 24-bit read and the 32-bit
    // read show fffffffb; "a" clears it; Q961TEST shows it in decimal.
    struct Case {
        const char* program;
        const char* keys;
        const char* minus_five;
        const char* cleared;
    } cases[] = {
        {"Q962TEST", "031313deaz", "\nxor1=0 enc1=fffffffb mode1=3 ", "\nxor1=0 enc1=0 mode1=3 "},
        {"Q961TEST", "0313cdaz", "\nxor1=0 enc1=-5 mode1=3 ", "\nxor1=0 enc1=0 mode1=3 "},
    };
    for (const Case& k : cases) {
        // The shaft makes 1000 * 5 ms = 5 steps back. The start at 1900 ms lies after the six
        // set-up keys of Q962TEST, 6 * 300 = 1800 ms, so A/B mode is already set when it moves.
        auto r = run_program(k.program, k.keys, {.machine = "key-delay=300,enc1=0/-1000@1900/0@1905"});
        EXPECT_EQ(r.status, 0) << k.program << r.err;
        size_t first = r.out.find(k.minus_five);
        EXPECT_NE(first, std::string::npos) << kelm_test::visible(r.out);
        // The search starts where -5 was found, because a count of 0 is also shown before the
        // shaft moves. If -5 is missing, first is npos and this check fails as well.
        EXPECT_NE(r.out.find(k.cleared, first), std::string::npos) << kelm_test::visible(r.out);
    }
}

TEST(EncoderCount, ShowsModeNamesAndCountsInHexOrDecimal) {
    // Axis 1 in pulse/direction mode takes one backward pulse after the set-up.
    auto r =
        run_program("Q962CNT", "021313x", {.machine = "key-delay=400,enc1=0/-1000@2450/0@2451,enc1-signal=pulsedir"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first status line comes before the pulse and shows 0; the later ones show -1 as
    // ffffffff. The number of lines depends on the time until x is typed, so a different key delay
    // changes this text.
    std::string expected =
        "\nxor1 = (0 or 1) ?\nmode1 = (1=cw/ccw,2=pulse/dir,3=a/b) ?\nxor2 = (0 or 1) ?"
        "\nmode2 = (1=cw/ccw,2=pulse/dir,3=a/b) ?\nxor3 = (0 or 1) ?\nmode3 = (1=cw/ccw,2=pulse/dir,3=a/b) ?"
        "\n(mode1=pulse/dir,enc1=0) (mode2=a/b,enc2=0) (mode3=a/b,enc3=0)"
        "\n(mode1=pulse/dir,enc1=ffffffff) (mode2=a/b,enc2=0) (mode3=a/b,enc3=0)"
        "\n(mode1=pulse/dir,enc1=ffffffff) (mode2=a/b,enc2=0) (mode3=a/b,enc3=0)"
        "\n(mode1=pulse/dir,enc1=ffffffff) (mode2=a/b,enc2=0) (mode3=a/b,enc3=0)";
    EXPECT_TRUE(SameText(expected, r.out));

    // Mode keys 9 and 0 are asked again; axis 2 takes 30 steps.
    r = run_program("Q961CNT", "190303x", {.machine = "key-delay=400,enc2=0/3000@2450/0@2460"});
    EXPECT_EQ(r.status, 0) << r.err;
    expected =
        "\nxor1 = (0 or 1) ?\nmode1 = (1=cw/ccw,2=pulse/dir,3=a/b) ?\nmode1 = (1=cw/ccw,2=pulse/dir,3=a/b) ?"
        "\nmode1 = (1=cw/ccw,2=pulse/dir,3=a/b) ?\nxor2 = (0 or 1) ?\nmode2 = (1=cw/ccw,2=pulse/dir,3=a/b) ?"
        "\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=0)\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=30)"
        "\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=30)\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=30)";
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderLine, ShowsTheTypedXorAndTheLines) {
    // Axis 1 turns at 500 steps a second: its A and B move, and with XOR 1 they show inverted.
    auto r = run_program("Q962LINE", "101x", {.machine = "key-delay=300,enc1=500"});
    EXPECT_EQ(r.status, 0) << r.err;
    // With XOR 1 the digits C, B, A are the inverse of the real lines. 100 therefore means A and B
    // both high, 101 only B high and 111 all low. Axis 3 does not turn and stays at 111.
    std::string expected =
        "\nxor1 = (0 or 1) ?\nxor2 = (0 or 1) ?\nxor3 = (0 or 1) ?"
        "\n(XOR1=1, Z1B1A1=100) * (XOR2=0, Z2B2A2=000) * (XOR3=1, Z3B3A3=111)"
        "\n(XOR1=1, Z1B1A1=101) * (XOR2=0, Z2B2A2=000) * (XOR3=1, Z3B3A3=111)"
        "\n(XOR1=1, Z1B1A1=111) * (XOR2=0, Z2B2A2=000) * (XOR3=1, Z3B3A3=111)";
    EXPECT_TRUE(SameText(expected, r.out));

    // The Q961 build asks for two XOR values only, and q ends it as x ends the other program.
    r = run_program("Q961LINE", "01q", {.machine = "key-delay=300"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        SameText("\nxor1 = (0 or 1) ?\nxor2 = (0 or 1) ?\n(XOR1=0, Z1B1A1=000) * (XOR2=1, Z2B2A2=111)"
                 "\n(XOR1=0, Z1B1A1=000) * (XOR2=1, Z2B2A2=111)"
                 "\n(XOR1=0, Z1B1A1=000) * (XOR2=1, Z2B2A2=111)",
                 r.out));
}

TEST(EncoderLatch, HandlersCatchTheCountAtEachIndex) {
    // Axis 1: 20 steps forward, index every 10 from step 5: caught at 5, then 15.
    // Axis 2: 40 steps back, index every 30 from step 15: caught at -15. Axis 3 has none.
    auto r = run_program(
        "Q962LATCH", "030313x",
        {.machine = "key-delay=400,enc1=0/2000@2450/0@2460,enc1-index=10,enc2=0/-1000@2450/0@2490,enc2-index=30"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mode = [&](int i) { return "\nmode" + std::to_string(i) + " = (1=cw/ccw,2=pule/dir,3=a/b) ?"; };
    std::string expected = "\nxor1 = (0 or 1) ?" + mode(1) + "\nxor2 = (0 or 1) ?" + mode(2) + "\nxor3 = (0 or 1) ?" +
                           mode(3) +
                           "\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=0) (mode3=a/b,enc3=0)(Latch1=0,Latch2=0,Latch3=0)";
    // Both shafts have stopped before the second status line, so three equal lines follow. In hex,
    // 20 is 14, -40 is ffffffd8, 15 is f and -15 is fffffff1.
    for (int i = 0; i < 3; ++i)
        expected +=
            "\n(mode1=a/b,enc1=14) (mode2=a/b,enc2=ffffffd8) (mode3=a/b,enc3=0)"
            "(Latch1=f,Latch2=fffffff1,Latch3=0)";
    EXPECT_TRUE(SameText(expected, r.out));
}

TEST(EncoderLatch, ModeKeysOutsideTheTableShowAQuestionMark) {
    // Modes 5 and 9 are taken without asking again, unlike in the test and count programs. Axis 2
    // gets mode 1 and shows its name, so only the entries outside the table turn into question
    // marks.
    auto r = run_program("Q962LATCH", "050179q", {.machine = "key-delay=100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n(mode1=?,enc1=0) (mode2=cwccw,enc2=0) (mode3=?,enc3=0)(Latch1=0,Latch2=0,Latch3=0)"),
              std::string::npos)
        << kelm_test::visible(r.out);
}

TEST(EncoderLatch, Q961ShowsAxisTwosLinesAndEndsOnAnIndexFault) {
    auto r = run_program("Q961LATCH", "1313x", {.machine = "key-delay=300"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto mode = [&](int i) { return "\nmode" + std::to_string(i) + " = (1=cw/ccw,2=pule/dir,3=a/b) ?"; };
    std::string head = "\nxor1 = (0 or 1) ?" + mode(1) + "\nxor2 = (0 or 1) ?" + mode(2);
    // The lines of axis 2 follow the latch values and read 111, because its XOR key was 1 and the
    // still lines are low.
    std::string line = "\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=0)(Latch1=0,Latch2=0)Z2B2A2=111 ";
    EXPECT_TRUE(SameText(head + line + line + line, r.out));

    // The index bit of axis 2 now changes from read to read and no longer agrees with its line C.
    // The counts and latches are printed first, then the error text takes the place of the line
    // states and the program ends with status 1.
    r = run_program("Q961LATCH", "1313x", {.machine = "key-delay=300,enc2-index=chatter"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(SameText(
        head + "\n(mode1=a/b,enc1=0) (mode2=a/b,enc2=0)(Latch1=0,Latch2=0)\nQ961_GetIndex() function error\n", r.out));
}

}  // namespace
