// The analog demos with scripted keys: their exact console text, what the
// board's inputs and calibration make them show, and where their outputs
// end (read back through the program and seen on the panel's lines).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// Runs the demo programs with scripted keys and compares the console text byte for byte, and the
// output lines with the last panel state in the error stream. The helpers below build the expected
// text from the title, the menu, the echoed answers and the pause text, in the order the program
// prints them. In the key scripts "\r" ends an answer, and the blank after an item is the key that
// ends its pause, so a blank too many or too few shifts the answers that follow. The machine
// options set the inputs, the EEPROM content and whether panel lines are written.
const char kPrompt[] = "Choose an option and press [Enter]:";
// The line end is "\n\r" here, while other texts use "\r\n". Both orders occur in the programs'
// output and the comparison tells them apart, so they must not be made uniform.
const char kPause[] = "Press any key to continue...\n\r";
// Spelled as the programs print it; the comparison needs this very text.
const char kUnknown[] = "Unknow Channel Number!!\r\n\r\n";

// Shared by the programs for Q725, Q723, Q722 and Q721; the others have fewer items and list their
// own lines.
const std::vector<const char*> kMenu10 = {
    "1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n",
    "3) D/A (Analog output)\r\n",       "4) Read DI (all channels)\r\n",
    "5) Read DI (one channel)\r\n",     "6) Write DO (all channels)\r\n",
    "7) Write DO (one channel)\r\n",    "8) DO Readback (all channels)\r\n",
    "9) DO Readback (one channel)\r\n", "\r\n",
    "10) Quits demo program\r\n\r\n",
};

// `head` is what precedes the first item: an empty line by default, a subtitle for Q724. The
// prompt ends the text without a line end, since the echoed answer follows on the same line.
std::string menu(const std::vector<const char*>& lines, const char* head = "\r\n") {
    std::string s = head;
    for (const char* l : lines) s += l;
    return s + kPrompt;
}

// Q724 prints its title with "\n\r" and cannot use this.
std::string title(const char* board) { return std::string("\r\nDemo program for Kelm-R4 + ") + board + "\r\n"; }

// A choice as the console shows it: the echoed answer, Enter, then the program's line end.
std::string choose(const std::string& answer) { return answer + "\r\n\r\n"; }
// For questions inside an item: the echo and Enter, without the additional line end that follows a
// menu choice.
std::string typed(const std::string& answer) { return answer + "\r\n"; }

// The last panel line's part for the board, e.g. "Q725 AO0 0.000V AO1 0.000V DO 0x00".
std::string last_panel(const std::string& err, const char* board) {
    std::istringstream in(err);
    std::string line, last;
    while (std::getline(in, line)) {
        // The two blanks separate the boards' parts of a panel line; with them the search finds
        // the start of a part and not a name within other text.
        size_t at = line.find(std::string("  ") + board + " ");
        // rfind with position 0 tests whether the line starts with the text. Each hit replaces the
        // one before, so the last state remains, or an empty string if the board never showed up.
        // at + 2 drops the two blanks.
        if (line.rfind("panel at ", 0) == 0 && at != std::string::npos) last = line.substr(at + 2);
    }
    return last;
}

class Q725Program : public ::testing::Test {
protected:
    // All tests of this class expect the same menu, once at the start and again after each item.
    const std::string m_ = menu(kMenu10);
};

TEST_F(Q725Program, BlankEepromShowsEveryDefault) {
    // Item 1, a blank for the pause, then item 10 to quit.
    auto r = run_program("Q725DEMO", "1\r 10\r", {.machine = "analog-eeprom=blank"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Channel 0 measures current up to 20 mA, so its default gain is 20 / 4095 = 0.004884; the
    // other three gains are 10 / 4095 = 0.002442.
    std::string want = title("Q725") + m_ + choose("1") +
                       "No setting in EEPROM, A/D Gain   (Ch0) ==> +0.004884\r\n"
                       "No setting in EEPROM, A/D Offset (Ch0) ==> +0.000000\r\n"
                       "No setting in EEPROM, A/D Gain   (Ch1) ==> +0.002442\r\n"
                       "No setting in EEPROM, A/D Offset (Ch1) ==> +0.000000\r\n"
                       "\r\n"
                       "No setting in EEPROM, D/A Gain   (Ch0) ==> +0.002442\r\n"
                       "No setting in EEPROM, D/A Offset (Ch0) ==> +0.000000\r\n"
                       "No setting in EEPROM, D/A Gain   (Ch1) ==> +0.002442\r\n"
                       "No setting in EEPROM, D/A Offset (Ch1) ==> +0.000000\r\n"
                       "\r\n" +
                       kPause + m_ + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST_F(Q725Program, FactoryCalibrationShowsTheEepromTexts) {
    // Without a machine option the board comes with its factory calibration, so the item prints
    // the fields in brackets in place of the "No setting" lines.
    auto r = run_program("Q725DEMO", "1\r 10\r");
    EXPECT_EQ(r.status, 0) << r.err;
    // The third and fourth kinds of line here end in "\n\r" among others in "\r\n"; the expected
    // text keeps each as printed.
    std::string want = title("Q725") + m_ + choose("1") +
                       "EEPROM A/D Gain   (Ch0) ==> [+0.004884]\r\n"
                       "EEPROM A/D Offset (Ch0) ==> [+0.000000]\n\r"
                       "EEPROM A/D Gain   (Ch1) ==> [+0.002442]\n\r"
                       "EEPROM A/D Offset (Ch1) ==> [+0.000000]\r\n"
                       "\r\n"
                       "EEPROM D/A Gain   (Ch0) ==> [+0.002442]\r\n"
                       "EEPROM D/A Offset (Ch0) ==> [+0.000000]\r\n"
                       "EEPROM D/A Gain   (Ch1) ==> [+0.002442]\r\n"
                       "EEPROM D/A Offset (Ch1) ==> [+0.000000]\n\r"
                       "\r\n" +
                       kPause + m_ + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST_F(Q725Program, ChoicesOffTheMenuRedrawItAtOnce) {
    // There are no blanks between the answers because a choice that is not on the menu leads to no
    // pause. The lone "\r" is an empty answer.
    auto r = run_program("Q725DEMO", "0\r11\r\rx\r10\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(
        title("Q725") + m_ + choose("0") + m_ + choose("11") + m_ + choose("") + m_ + choose("x") + m_ + choose("10"),
        r.out));
}

TEST_F(Q725Program, AnalogInputsInTheirUnits) {
    // 12.5 mA is code 2559 of 20 mA; 7.25 V code 2969 of 10 V (factory gains 0.004884 and 0.002442).
    auto r = run_program("Q725DEMO", "2\r0\r 2\r1\r 2\r2\r 2\r-1\r 10\r", {.machine = "ai0=12.5,ai1=7.25"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string ask = "Channel (0 ~ 1): ";
    std::string want = title("Q725") + m_ + choose("2") + ask + typed("0") + "AI[0]= 12.4982 mA\r\n" + kPause + m_ +
                       choose("2") + ask + typed("1") + "AI[1]= 7.2503 V\r\n" + kPause + m_ + choose("2") + ask +
                       typed("2") + kUnknown + kPause + m_ + choose("2") + ask + typed("-1") + kUnknown + kPause + m_ +
                       choose("10");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST_F(Q725Program, AnalogOutputChannelWithoutAnOutputIsRefusedNotConfirmed) {
    // 6.5 V with the factory D/A gain 0.002442 is code 2662, which the converter turns into 6.501 V.
    auto r = run_program("Q725DEMO", "3\r1\r6.5\r 3\r5\r 3\r-1\r 10\r", {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string ch = "Channel (0 ~ 1): ", volts = "Voltage (0.0 ~ +10.0): ";
    std::string want = title("Q725") + m_ + choose("3") + ch + typed("1") + volts + typed("6.5") +
                       "AO[1]  6.500V OK.\r\n" + kPause + m_ + choose("3") + ch + typed("5") + kUnknown + kPause + m_ +
                       choose("3") + ch + typed("-1") + kUnknown + kPause + m_ + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // The console repeats the 6.5 V as entered, while the panel shows what the converter makes of
    // its code: 2662 * 10 / 4095 = 6.501. AO0 at 0.000 V shows that the refused channels set
    // nothing.
    EXPECT_EQ(last_panel(r.err, "Q725"), "Q725 AO0 0.000V AO1 6.501V DO 0x00") << r.err;
}

TEST_F(Q725Program, DigitalItems) {
    // The items build on each other. 1f is read as hexadecimal and masked to the three lines,
    // which gives 0x07; "1 0" clears bit 1 and leaves 0x05; "2 -4" sets bit 2 again, as any status
    // but 0 means on. The items 8 and 9 then read 0x05 back.
    auto r = run_program("Q725DEMO", "4\r 5\r0\r 5\r3\r 6\r1f\r 7\r1 0\r 7\r2 -4\r 8\r 9\r2\r 9\r0\r 10\r",
                         {.machine = "di-on=0x05,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Inputs 0 and 2 are on and read low, so the value is the complement of 0x05 in three bits,
    // 0x02, whereas the one-channel item prints a low input as ON. The write item prints the
    // entered 0x1f, not the masked value.
    std::string want =
        title("Q725") + m_ + choose("4") + "Input value=> 0x02\r\n\r\n" + kPause + m_ + choose("5") +
        "Please select inport channel(0~2): " + typed("0") + "Channel 0 ==> ON\r\n\r\n" + kPause + m_ + choose("5") +
        "Please select inport channel(0~2): " + typed("3") + kUnknown + kPause + m_ + choose("6") +
        "Please input Output value(0 ~ 0x07): " + typed("1f") + "Output value=> 0x1f\r\n\r\n" + kPause + m_ +
        choose("7") +
        "Please select outport channel(0~2) and status(0:OFF, 1:ON)\n\rChannel number and status:" + typed("1 0") +
        "Channel 1 ==> OFF\r\n\r\n" + kPause + m_ + choose("7") +
        "Please select outport channel(0~2) and status(0:OFF, 1:ON)\n\rChannel number and status:" + typed("2 -4") +
        "Channel 2 ==> ON\r\n\r\n" + kPause + m_ + choose("8") + "Digital Output ReadBack=> 0x05\r\n\r\n" + kPause +
        m_ + choose("9") + "Please select outport channel(0~2): " + typed("2") + "Channel 2 ==> ON\r\n\r\n" + kPause +
        m_ + choose("9") + "Please select outport channel(0~2): " + typed("0") + "Channel 0 ==> ON\r\n\r\n" + kPause +
        m_ + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    EXPECT_EQ(last_panel(r.err, "Q725"), "Q725 AO0 0.000V AO1 0.000V DO 0x05") << r.err;
}

TEST(Q723Program, DigitalOutputIsMaskedButPrintedAsEntered) {
    // 0 V set at start is code 2048 with the factory gain: 0.001 V on the output.
    auto r = run_program("Q723DEMO", "6\rff\r 5\r0\r 5\r1\r 10\r", {.machine = "di-on=0x02,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    std::string di = "Please select inport channel(0~1): ";
    std::string want = title("Q723") + m + choose("6") + "Please input Output value(0 ~ 0x03): " + typed("ff") +
                       "Output value=> 0xff\r\n\r\n" + kPause + m + choose("5") + di + typed("0") +
                       "Channel 0 ==> OFF\r\n\r\n" + kPause + m + choose("5") + di + typed("1") +
                       "Channel 1 ==> ON\r\n\r\n" + kPause + m + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // 5 / 0.002442 = 2047.502 rounds to 2048, and 2048 * 10 / 4095 - 5 = 0.0012 V, hence the 0.001
    // V of an output set to zero.
    EXPECT_EQ(last_panel(r.err, "Q723"), "Q723 AO0 0.001V DO 0x03") << r.err;
}

TEST(Q723Program, TheLoopbackPlugReadsTheOutputsBack) {
    // With the plug, output 1 switches input 1 on. That input reads low and input 0 high, so
    // writing 2 comes back as 0x01, the complement in two bits.
    auto r = run_program("Q723DEMO", "6\r2\r 4\r 10\r", {.machine = "dio-loop=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    EXPECT_TRUE(SameText(title("Q723") + m + choose("6") + "Please input Output value(0 ~ 0x03): " + typed("2") +
                             "Output value=> 0x02\r\n\r\n" + kPause + m + choose("4") + "Input value=> 0x01\r\n\r\n" +
                             kPause + m + choose("10"),
                         r.out));
}

TEST(Q723Program, AnalogItemsAndCalibration) {
    // -2.5 V is code 1024 of the +-5 V span: 1024 * 0.002442 - 5.
    auto r = run_program("Q723DEMO", "1\r 2\r4\r 2\r7\r 3\r2.5\r 10\r", {.machine = "ai4=-2.5,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    // This program prints the calibration without plus signs and channel numbers, unlike the one
    // for Q725. The input line follows from 1024 * 0.002442 - 5 = -2.4994.
    std::string want = title("Q723") + m + choose("1") +
                       "EEPROM A/D Gain ==> [0.002442]\r\n"
                       "EEPROM A/D Offset ==> [-5.000000]\r\n"
                       "EEPROM D/A Gain ==> [0.002442]\r\n"
                       "EEPROM D/A Offset ==> [-5.000000]\r\n"
                       "\r\n" +
                       kPause + m + choose("2") + "Please select A/D channel(0~6): " + typed("4") +
                       "AI[4]= -2.4994V\n\r\n\r" + kPause + m + choose("2") +
                       "Please select A/D channel(0~6): " + typed("7") + kUnknown + kPause + m + choose("3") +
                       "Voltage (-5.0 ~ +5.0): " + typed("2.5") + "AO[0]  2.500V OK.\n\r\n\r" + kPause + m +
                       choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // (2.5 + 5) / 0.002442 = 3071.25 gives code 3071, and 3071 * 10 / 4095 - 5 = 2.499 V, one
    // thousandth below the confirmed value.
    EXPECT_EQ(last_panel(r.err, "Q723"), "Q723 AO0 2.499V DO 0x00") << r.err;
}

TEST(Q723Program, AnEmptyAnswerKeepsThePreviousOneAndTheEepromItemResetsTheOutput) {
    // The second "\r" of an item is the empty answer. Channel 4 and 2.5 V must be entered first,
    // because the empty answers take them over.
    auto r = run_program("Q723DEMO", "2\r4\r 2\r\r 3\r2.5\r 3\r\r 1\r 10\r", {.machine = "ai4=-2.5,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    std::string ai = "Please select A/D channel(0~6): ", volts = "Voltage (-5.0 ~ +5.0): ";
    std::string want = title("Q723") + m + choose("2") + ai + typed("4") + "AI[4]= -2.4994V\n\r\n\r" + kPause + m +
                       choose("2") + ai + typed("") + "AI[4]= -2.4994V\n\r\n\r" + kPause + m + choose("3") + volts +
                       typed("2.5") + "AO[0]  2.500V OK.\n\r\n\r" + kPause + m + choose("3") + volts + typed("") +
                       "AO[0]  2.500V OK.\n\r\n\r" + kPause + m + choose("1") +
                       "EEPROM A/D Gain ==> [0.002442]\r\n"
                       "EEPROM A/D Offset ==> [-5.000000]\r\n"
                       "EEPROM D/A Gain ==> [0.002442]\r\n"
                       "EEPROM D/A Offset ==> [-5.000000]\r\n"
                       "\r\n" +
                       kPause + m + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // Item 1 runs the board's initialisation to read the fields, and this sets the output to 0.0
    // V. The 2.5 V confirmed twice before is therefore gone at the end.
    EXPECT_EQ(last_panel(r.err, "Q723"), "Q723 AO0 0.001V DO 0x00") << "back at 0 V: " << r.err;
}

TEST(Q723Program, NanInfinityAndHexFloatsAreNoVoltage) {
    // The controller's C library reads sign, digits, point and exponent alone:
    // "nan" and "inf" leave the last voltage, "0x1p1" is the number 0.
    auto r = run_program("Q723DEMO", "3\r1\r 3\rnan\r 3\rinf\r 3\r0x1p1\r 10\r", {.machine = "panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    std::string volts = "Voltage (-5.0 ~ +5.0): ";
    std::string want = title("Q723") + m + choose("3") + volts + typed("1") + "AO[0]  1.000V OK.\n\r\n\r" + kPause + m +
                       choose("3") + volts + typed("nan") + "AO[0]  1.000V OK.\n\r\n\r" + kPause + m + choose("3") +
                       volts + typed("inf") + "AO[0]  1.000V OK.\n\r\n\r" + kPause + m + choose("3") + volts +
                       typed("0x1p1") + "AO[0]  0.000V OK.\n\r\n\r" + kPause + m + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // Every output the panel showed after the start: the 0 V of Init, 1 V, 0 V.
    std::istringstream in(r.err);
    // The console text shows what the program believes it put out; this list shows what the
    // converter received. A brief wrong voltage would appear here even if the last state were
    // right.
    std::vector<std::string> outputs;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("panel at ", 0) == 0 && line.find("Q723 AO0 ") != std::string::npos)
            outputs.push_back(line.substr(line.find("Q723 AO0 ") + 9));
    // The first entry is the converter at code 0 before the initialisation. 1 V is code 2457,
    // exactly 1.000 V. "nan" and "inf" add no entry, as the output does not change, so four
    // entries stand for the start, Init and two changes.
    EXPECT_EQ(outputs,
              (std::vector<std::string>{"-5.000V DO 0x00", "0.001V DO 0x00", "1.000V DO 0x00", "0.001V DO 0x00"}))
        << r.err;
}

TEST(Q722Program, OwnDigitalCallsAndLineEnds) {
    // 3c is masked to four lines and gives 0x0C, then "0 1" adds bit 0, so the readback is 0x0d.
    // Inputs 2 and 3 are on and read low, which leaves 0x03.
    auto r =
        run_program("Q722DEMO", "1\r 2\r2\r 6\r3c\r 7\r0 1\r 8\r 4\r 10\r", {.machine = "ai2=1,di-on=0x0C,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    // The calibration lines of this program end in "\n\r", those of its input and digital items in
    // "\r\n". The input of 1 V is code 2457, and 2457 * 0.002442 - 5 rounds to 1.0000.
    std::string want =
        title("Q722") + m + choose("1") +
        "EEPROM A/D Gain ==> [0.002442]\n\r"
        "EEPROM A/D Offset ==> [-5.000000]\n\r"
        "EEPROM D/A Gain ==> [0.002442]\n\r"
        "EEPROM D/A Offset ==> [-5.000000]\n\r"
        "\n\r" +
        kPause + m + choose("2") + "Channel (0 ~ 2): " + typed("2") + "AI[2]= 1.0000V\r\n\r\n" + kPause + m +
        choose("6") + "Please input Output value(0 ~ 0x0f): " + typed("3c") + "Output value=> 0x3c\r\n\r\n" + kPause +
        m + choose("7") +
        "Please select outport channel(0~3) and status(0:OFF, 1:ON)\n\rChannel number and status:" + typed("0 1") +
        "Channel 0 ==> ON\r\n\r\n" + kPause + m + choose("8") + "Digital Output ReadBack=> 0x0d\r\n\r\n" + kPause + m +
        choose("4") + "Input value=> 0x03\r\n\r\n" + kPause + m + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    EXPECT_EQ(last_panel(r.err, "Q722"), "Q722 AO0 0.001V DO 0x0D") << r.err;
}

TEST(Q721Program, TheInputNeedsNoChannel) {
    // The blank follows the "2\r" directly: the item measures and pauses without asking for a
    // channel.
    auto r = run_program("Q721DEMO", "2\r 3\r-1.25\r 1\r 10\r", {.machine = "ai0=3.3,analog-eeprom=blank"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(kMenu10);
    // 3.3 V is 8.3 * 409.5 = 3398.85, so code 3399, and 3399 * 10 / 4095 - 5 = 3.3004. The blank
    // EEPROM makes both the measurement and the calibration item use the defaults.
    std::string want = title("Q721") + m + choose("2") + "AI[0]= 3.3004V\r\n\r\n" + kPause + m + choose("3") +
                       "Voltage (-5.0 ~ +5.0): " + typed("-1.25") + "AO[0]  -1.250V OK.\r\n\r\n" + kPause + m +
                       choose("1") +
                       "No setting in EEPROM, A/D Gain ==> 0.002442\r\n"
                       "No setting in EEPROM, A/D Offset ==> -5.000000\r\n"
                       "No setting in EEPROM, D/A Gain ==> 0.002442\r\n"
                       "No setting in EEPROM, D/A Offset ==> -5.000000\r\n"
                       "\n\r" +
                       kPause + m + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(Q724Program, EveryMenuCarriesItsSubtitle) {
    // 9.99 V is code 4091, and 4091 * 0.002442 = 9.9902. Channel 4 is the first one beyond the
    // board's four.
    auto r = run_program("Q724DEMO", "2\r3\r 2\r4\r 5\r 7\r", {.machine = "ai3=9.99"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The subtitle goes in as the menu's head and not as part of the title, because it is printed
    // again with each menu.
    std::string m =
        menu({"1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n", "3) Write DO (all channels)\r\n",
              "4) Write DO (one channel)\r\n", "5) DO Readback (all channels)\r\n", "6) DO Readback (one channel)\r\n",
              "\r\n", "7) Quits demo program\r\n\r\n"},
             "\r\nSingle-Ended 4-Channel\r\n");
    std::string want = "\n\rDemo program for Kelm-R4 + Q724\n\r" + m + choose("2") +
                       "Please select channel 0 ~ 3: " + typed("3") + "AI[3]= 9.9902V\r\n\r\n" + kPause + m +
                       choose("2") + "Please select channel 0 ~ 3: " + typed("4") + kUnknown + kPause + m +
                       choose("5") + "Digital Output ReadBack=> 0x00\r\n\r\n" + kPause + m + choose("7");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(Q612Program, TheInputItemShowsChannelsZeroAndOne) {
    // The 9 mA on input 2 must not appear: the item shows two channels without asking for one.
    auto r = run_program("Q612DEMO", "2\r 1\r 9\r", {.machine = "ai0=4,ai1=20,ai2=9"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m =
        menu({"1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\r\n", "3) Read DI (all channels)\r\n",
              "4) Read DI (one channel)\r\n", "5) Write DO (all channels)\r\n", "6) Write DO (one channel)\r\n",
              "7) DO Readback (all channels)\r\n", "8) DO Readback (one channel)\r\n", "\r\n",
              "9) Quits demo program\r\n\r\n"});
    // 4 mA is code 819 and 20 mA code 4095; times 0.004884 they come to 4.0000 and 20.0000 at four
    // decimals.
    std::string want = title("Q612") + m + choose("2") +
                       "AI channel 0 =  4.0000 mA\n\rAI channel 1 = 20.0000 mA\n\r\n\r" + kPause + m + choose("1") +
                       "EEPROM A/D Gain ==> [0.004884]\r\n"
                       "EEPROM A/D Offset ==> [0.000000]\n\r\n\r" +
                       kPause + m + choose("9");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(Q611Program, ItsOwnLineEnds) {
    // 15 mA is 3071.25, so code 3071, and 3071 * 20 / 4095 = 14.9988. Channel 9 would be input 1
    // if its low three bits were used, so it has to be refused.
    auto r = run_program("Q611DEMO", "2\r6\r 2\r9\r 1\r 3\r", {.machine = "ai6=15,analog-eeprom=blank"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string m = menu(
        {"1) Reads setting from EEPROM\r\n", "2) A/D (Analog input)\n\r", "\r\n", "3) Quits demo program\r\n\r\n"});
    // This program ends its pause text with "\r\n", so kPause does not fit.
    const char pause[] = "Press any key to continue...\r\n";
    std::string want = title("Q611") + m + choose("2") + "Please select A/D channel(0~6): " + typed("6") +
                       "AI[6]= 14.9988mA\r\n" + pause + m + choose("2") +
                       "Please select A/D channel(0~6): " + typed("9") + kUnknown + pause + m + choose("1") +
                       "No setting in EEPROM, A/D Gain ==> 0.004884\r\n"
                       "No setting in EEPROM, A/D Offset ==> 0.000000\r\n" +
                       pause + m + choose("3");
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(AnalogPrograms, NegativeChannelIsRefusedNotReadFromAnotherLine) {
    // Before, -1 showed channel 7's input as "AI[-1]" on the Q611, and on the Q723 switched DO lines.
    struct Case {
        const char* program;
        const char* keys;  // the item, then the channel
        // The number of the quit item differs from menu to menu.
        const char* quit;
        // Null where the test does not look at the panel.
        const char* panel;  // the DO lines at the end
    } cases[] = {
        {"Q611DEMO", "2\r-1\r", "3\r", nullptr},  {"Q723DEMO", "2\r-1\r", "10\r", "Q723 AO0 0.001V DO 0x00"},
        {"Q722DEMO", "2\r-6\r", "10\r", nullptr}, {"Q724DEMO", "2\r-1\r", "7\r", nullptr},
        {"Q725DEMO", "2\r-1\r", "10\r", nullptr}, {"Q721DEMO", "7\r-27 1\r", "10\r", "Q721 AO0 0.001V DO 0x00"},
        {"Q612DEMO", "4\r-1\r", "9\r", nullptr},  {"Q723DEMO", "9\r-1\r", "10\r", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.program) + " " + k.keys);
        // The added blank ends the pause after the refusal. The inputs carry different voltages,
        // so a value read from another line would be a plausible one.
        auto r =
            run_program(k.program, std::string(k.keys) + " " + k.quit, {.machine = "ai0=1,ai1=2,ai2=3,ai3=4,panel=on"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The text has to follow the echoed answer's line end directly, with no result in between.
        EXPECT_NE(r.out.find(std::string("\r\n") + kUnknown), std::string::npos) << r.out;
        // "[-" would begin an input shown under a negative number. The calibration item, which
        // prints negative offsets in brackets, is not used in these scripts.
        EXPECT_EQ(r.out.find("[-"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Channel -"), std::string::npos) << r.out;
        // The first four characters of the program's name are the board's name on the panel.
        std::string board = std::string(k.program).substr(0, 4);
        if (k.panel) {
            EXPECT_EQ(last_panel(r.err, board.c_str()), k.panel) << r.err;
        }
    }
}

TEST_F(Q725Program, AnswersAreHeldAsSixteenBitInts) {
    // -1 as a DO value is 0xffff; choice 65538 is item 2 and channel 65537 is channel 1.
    auto r = run_program("Q725DEMO", "6\r-1\r 65538\r65537\r 10\r", {.machine = "ai1=7.25,panel=on"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = title("Q725") + m_ + choose("6") + "Please input Output value(0 ~ 0x07): " + typed("-1") +
                       "Output value=> 0xffff\r\n\r\n" + kPause + m_ + choose("65538") +
                       "Channel (0 ~ 1): " + typed("65537") + "AI[1]= 7.2503 V\r\n" + kPause + m_ + choose("10");
    EXPECT_TRUE(SameText(want, r.out));
    // 0xffff masked to the three outputs is 0x07.
    EXPECT_EQ(last_panel(r.err, "Q725"), "Q725 AO0 0.000V AO1 0.000V DO 0x07") << r.err;
}

TEST(AnalogPrograms, TheBoardEepromIsKeptInTheStateFolder) {
    // A blank board EEPROM stays blank in the next run: the factory image is
    // written only into a board that has none yet.
    std::string dir = kelm_test::make_state_dir();
    // This run quits at once; its purpose is to leave a blank board EEPROM in the folder.
    auto first = run_program("Q611DEMO", "3\r", {.machine = "analog-eeprom=blank", .state_dir = dir});
    EXPECT_EQ(first.status, 0) << first.err;
    // No EEPROM option here, so the defaults shown by item 1 can come from nothing but the stored
    // state. A factory image written at this start would print the bracketed texts.
    auto second = run_program("Q611DEMO", "1\r 3\r", {.state_dir = dir});
    EXPECT_NE(second.out.find("No setting in EEPROM, A/D Gain ==> 0.004884\r\n"), std::string::npos) << second.out;
}

}  // namespace
