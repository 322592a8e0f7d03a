// Q237DEMO and Q238DEMO with scripted keys: the DI and DO test over the
// loopback plug, the DIO items, the COM3 loopback, and the EEPROM submenu,
// whose fields stay in the board's EEPROM from one run to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// Plays scripted console sessions through the demo programs and compares the whole output with the
// expected text. A Session starts with the banner and main menu, and its chained steps add keys
// and text together, so the order of the chain is the order in which the program is driven.
// Submenu steps belong between eeprom() and ee_quit(), and quit() comes last. The EEPROM tests
// give the program a state folder, and runs that share one see the data left by earlier runs.
const char kPrompt[] = "Choose an option and press [Enter]:";
const char kPause[] = "\r\nPlease press any key to continue...\r\n";

std::string banner(const char* board) {
    const std::string stars(40, '*');
    return "\r\n" + stars + "\r\n|            Kelm-R4 + " + board + "            |\r\n" + stars + "\r\n";
}

// The text ends at the prompt without a line end, so the echo of the next choice follows directly
// on it.
const std::string kMenu = std::string("\r\n") + "1) DI and DO test\r\n" + "2) Read DI (all channels)\r\n" +
                          "3) Read DI (one channel)\r\n" + "4) Write DO (all channels)\r\n" +
                          "5) Write DO (one channel)\r\n" + "6) DO Readback (all channels)\r\n" +
                          "7) DO Readback (one channel)\r\n" + "8) Test COM3 (3-wire RS-232)\r\n" +
                          "9) Test EEPROM\r\n" + "\r\n" + "10) Quits Demo program\r\n\r\n" + kPrompt;

// The same key means different things in the two menus: 8 leaves this one but starts the COM3 test
// in the main menu.
const std::string kEeMenu =
    std::string("\r\n") + "1) Write one Integer to EEPROM\r\n" + "2) Write one Float to EEPROM\r\n" +
    "3) Write one String to EEPROM\r\n" + "4) Read one Integer from EEPROM\r\n" + "5) Read one Float from EEPROM\r\n" +
    "6) Read one String from EEPROM\r\n" + "7) Clear EEPROM\r\n" + "\r\n" + "8) Quit EEPROM Test\r\n\r\n" + kPrompt;

// Keys and the console text they bring, built up step by step. `out` holds
// a \x01 where each typed answer is echoed (the answer, then Enter's "\r\n").
struct Session {
    // Every step must extend both strings. A key without its text, or the reverse, makes the
    // comparison fail from that point on.
    std::string keys, text;
    explicit Session(const char* board = "Q237") : text(banner(board) + kMenu) {}
    // Adds the typed answers to keys but only returns the text, which the caller appends. For
    // example, the answer "3" with the output "a\x01b" adds "3\r" to keys and returns "a3\r\nb".
    // More markers than answers makes at() throw, while surplus answers are silently ignored.
    std::string answer(const std::vector<std::string>& answers, const std::string& out) {
        std::string s;
        size_t a = 0;
        for (char ch : out) {
            if (ch != '\x01') {
                s += ch;
                continue;
            }
            // The index must stay put here, since the next line echoes the same answer and only
            // then moves on.
            keys += answers.at(a) + "\r";
            s += answers.at(a++) + "\r\n";
        }
        return s;
    }
    // The choice must enter keys before answer() adds to them. Choosing 7 and answering 3 gives
    // "7\r3\r" and then a space, which ends the pause without Enter. The main menu follows again.
    Session& item(int n, const std::vector<std::string>& answers, const std::string& out) {
        keys += std::to_string(n) + "\r";
        text += std::to_string(n) + "\r\n\r\n" + answer(answers, out);
        keys += " ";
        text += kPause + kMenu;
        return *this;
    }
    Session& eeprom() {
        keys += "9\r";
        text += "9\r\n\r\n" + kEeMenu;
        return *this;
    }
    // Works like item(), but the submenu puts a single line end after the choice and shows itself
    // again after the pause.
    Session& ee(int n, const std::vector<std::string>& answers, const std::string& out) {
        keys += std::to_string(n) + "\r";
        text += std::to_string(n) + "\r\n" + answer(answers, out);
        keys += " ";
        text += kPause + kEeMenu;
        return *this;
    }
    // For entries that match no submenu item, including an empty line. There is no pause, so no
    // space may be sent; it would become part of the next choice.
    Session& ee_other(const std::string& n) {
        keys += n + "\r";
        text += n + "\r\n" + kEeMenu;
        return *this;
    }
    // Leaving the submenu brings the main menu back without a pause.
    Session& ee_quit() {
        keys += "8\r";
        text += "8\r\n" + kMenu;
        return *this;
    }
    // An unknown choice in the main menu also skips the pause, but unlike in the submenu a blank
    // line comes before the menu.
    Session& other(const std::string& n) {
        keys += n + "\r";
        text += n + "\r\n\r\n" + kMenu;
        return *this;
    }
    // No menu text is added, because the program ends here.
    Session& quit() {
        keys += "10\r";
        text += "10\r\n\r\n";
        return *this;
    }
};

TEST(Q237Programs, DiAndDoTestOverTheLoopbackPlug) {
    // The loop value is a mask of connected channels. 0x1B is 11011 in binary, so only channel 2
    // is open; 0x1E is 11110, which leaves channel 0 open. The success text differs between the
    // two programs by one blank line.
    struct Case {
        const char* program;
        const char* board;
        const char* loop;
        std::string result;
    } cases[] = {
        {"Q237DEMO", "Q237", "on", "DIO testing ok.\r\n"},
        {"Q238DEMO", "Q238", "on", "DIO testing ok.\r\n\r\n"},
        {"Q237DEMO", "Q237", "0x1B", "DO2 <==> DI2 error!!!\r\n"},
        {"Q238DEMO", "Q238", "0x1E", "DO0 <==> DI0 error!!!\r\n"},
        {"Q237DEMO", "Q237", "off",
         "DO0 <==> DI0 error!!!\r\nDO1 <==> DI1 error!!!\r\nDO2 <==> DI2 error!!!\r\nDO3 <==> DI3 error!!!\r\n"
         "DO4 <==> DI4 error!!!\r\n"},
    };
    for (const Case& k : cases) {
        Session s(k.board);
        // Outputs 0 and 1 are switched on first, so that the read-back of 0x00 proves the test
        // itself turned them off.
        s.item(4, {"3"}, "Please input Output value(0 ~ 0x1f): \x01Output value=> 0x03\r\n\r\n")
            .item(1, {}, k.result)
            .item(6, {}, "Digital Output ReadBack=> 0x00\r\n\r\n")  // the test ends with every output off
            .other("11")
            .other("")
            .quit();
        auto r = run_program(k.program, s.keys, {.machine = std::string("dio-loop=") + k.loop});
        EXPECT_EQ(r.status, 0) << k.program << " " << k.loop << r.err;
        EXPECT_TRUE(SameText(s.text, r.out)) << k.program << " " << k.loop;
    }
}

TEST(Q237Programs, DioItems) {
    const std::string write =
        "Please select outport channel(0~4) and status(0:OFF, 1:ON)\r\nChannel number and status:\x01";
    Session s;
    // The typed 0xff is echoed in full, yet only five outputs exist and 0x1f reads back. Switching
    // channel 3 off and trying channel 5, which is refused, leaves channel 4 on for the later
    // read-back.
    s.item(4, {"ff"}, "Please input Output value(0 ~ 0x1f): \x01Output value=> 0xff\r\n\r\n")
        .item(6, {}, "Digital Output ReadBack=> 0x1f\r\n\r\n")
        .item(5, {"3 0"}, write + "Channel 3 ==> OFF\r\n\r\n")
        .item(5, {"5 0"}, write + "Unknow Channel Number!!\r\n\r\n")
        .item(7, {"3"},
              "Please select outport channel(0~4): \x01"
              "Channel 3 ==> OFF\r\n\r\n")
        .item(7, {"4"},
              "Please select outport channel(0~4): \x01"
              "Channel 4 ==> ON\r\n\r\n")
        .item(2, {}, "Input value=> 0x1d\r\n\r\n")
        .item(3, {"1"},
              "Please select inport channel(0~4): \x01"
              "Channel 1 ==> ON\r\n\r\n")
        .item(3, {"2"},
              "Please select inport channel(0~4): \x01"
              "Channel 2 ==> OFF\r\n\r\n")
        .item(3, {"5"}, "Please select inport channel(0~4): \x01Unknow Channel Number!!\r\n\r\n")
        .quit();
    // With the loopback off the outputs cannot disturb the inputs. An input that is on reads as 0,
    // so 0x02 gives 0x1f - 0x02 = 0x1d, and channel 1 is reported ON although its bit is clear.
    auto r = run_program("Q237DEMO", s.keys, {.machine = "dio-loop=off,di-on=0x02"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
}

TEST(Q237Programs, Com3Loopback) {
    // The idata figure is the number of characters that came back: 3 for "abc" over the loopback,
    // 0 when nothing is connected.
    struct Case {
        const char* end;
        const char* word;
        std::string result;
    } cases[] = {
        {"loopback", "abc", "Read COM port==>abc,idata=3\r\nSend COM3 <==> Receiv COM3 -->Test OK\r\n"},
        {"none", "abc", "Read COM port==>,idata=0\r\nSend COM3 <==> Receiv COM3 -->Test error\r\n"},
        // An empty line sends nothing, so nothing was tested.
        {"loopback", "", "Read COM port==>,idata=0\r\nSend COM3 <==> Receiv COM3 -->Test error\r\n"},
    };
    for (const Case& k : cases) {
        Session s;
        s.item(8, {k.word}, "Send & Receive data to/from COM3\r\nEnter a string to COM port:\x01" + k.result).quit();
        auto r = run_program("Q237DEMO", s.keys, {.machine = std::string("com3=") + k.end});
        EXPECT_EQ(r.status, 0) << k.end << r.err;
        EXPECT_TRUE(SameText(s.text, r.out)) << k.end;
    }
}

TEST(Q237Programs, EepromFieldsAcrossRuns) {
    const std::string dir = make_state_dir();
    Session w;
    // Clearing first makes the empty fields read as zero, whereas an erased chip would give -1 for
    // the integer. Writing "xy" over "abcdef" replaces two characters only, which the next run
    // relies on.
    w.eeprom()
        .ee(7, {}, "Clear EEPROM ok!\r\n")
        .ee(4, {}, "=> 0\r\n")
        .ee(5, {}, "=> 0.000000\r\n")
        .ee(6, {}, "=> \r\n")
        .ee(1, {"1234"}, "\r\nPlease input Integer(0-25535) to write EEPROM: \x01Write 1234 to EEPROM ok!\r\n")
        .ee(2, {"-2.5"}, "\r\nPlease input Float to write EEPROM: \x01Write -2.500000 to EEPROM ok!\r\n")
        .ee(3, {"abcdef"}, "\r\nPlease input String to write EEPROM: \x01Write abcdef to EEPROM ok!\r\n")
        .ee(3, {"xy"}, "\r\nPlease input String to write EEPROM: \x01Write xy to EEPROM ok!\r\n")
        .ee_other("9")
        .ee_other("")
        .ee_quit()
        .quit();
    auto r = run_program("Q237DEMO", w.keys, {.state_dir = dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(w.text, r.out));

    // The next run reads what the last one left; the string keeps the old tail.
    Session rd;
    // After the clear the bytes behind "xy" are 0, so the same write that gave "xycdef" before now
    // reads back as just "xy".
    rd.eeprom()
        .ee(4, {}, "=> 1234\r\n")
        .ee(5, {}, "=> -2.500000\r\n")
        .ee(6, {}, "=> xycdef\r\n")
        .ee(1, {"-2"}, "\r\nPlease input Integer(0-25535) to write EEPROM: \x01Write -2 to EEPROM ok!\r\n")
        .ee(4, {}, "=> -2\r\n")
        .ee(7, {}, "Clear EEPROM ok!\r\n")
        .ee(3, {"xy"}, "\r\nPlease input String to write EEPROM: \x01Write xy to EEPROM ok!\r\n")
        .ee(6, {}, "=> xy\r\n")
        .ee_quit()
        .quit();
    r = run_program("Q237DEMO", rd.keys, {.state_dir = dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(rd.text, r.out));

    // The bytes of the integer 1234 are 0xD2, 0x04 at addresses 0 and 1 of block 1.
    Session b;
    // Only the integer is written in this run. The string and the zeros behind it must still be
    // there from the run before.
    b.eeprom()
        .ee(1, {"1234"}, "\r\nPlease input Integer(0-25535) to write EEPROM: \x01Write 1234 to EEPROM ok!\r\n")
        .ee_quit()
        .quit();
    r = run_program("Q237DEMO", b.keys, {.state_dir = dir});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE* f = std::fopen((dir + "/q237-eeprom.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Room for all four blocks, 262144 bytes; a shorter file fails the read check below.
    std::vector<unsigned char> chip(4 * 65536);
    ASSERT_EQ(std::fread(chip.data(), 1, chip.size(), f), chip.size());
    std::fclose(f);
    // 1234 is 4 * 256 + 210, that is 0x04D2, and the low byte is stored first.
    EXPECT_EQ(chip[65536 + 0], 0xD2);
    EXPECT_EQ(chip[65536 + 1], 0x04);
    // The string field starts at address 6 of block 1, so "xy" fills 6 and 7, and address 8 still
    // holds a zero from the clear.
    EXPECT_EQ(chip[65536 + 6], 'x');
    EXPECT_EQ(chip[65536 + 8], 0);
    std::filesystem::remove_all(dir);
}

TEST(Q237Programs, StringsLongerThanTheFieldAreRefused) {
    const std::string dir = make_state_dir();
    // The two lengths sit on either side of the limit: 32 characters fill the field exactly and 33
    // must be refused.
    const std::string field32(32, 'k'), word33(33, 'w');
    Session s;
    // The refused word comes after a full field, so reading the 32 characters back shows that the
    // refusal left them alone. The chip is not cleared first, which is why the untouched integer
    // reads 0xFFFF, or -1.
    s.eeprom()
        .ee(3, {field32}, "\r\nPlease input String to write EEPROM: \x01Write " + field32 + " to EEPROM ok!\r\n")
        .ee(3, {word33},
            "\r\nPlease input String to write EEPROM: \x01"
            "The string is longer than 32 characters: nothing written.\r\n")
        .ee(6, {}, "=> " + field32 + "\r\n")
        .ee(4, {}, "=> -1\r\n")  // an erased chip reads 0xFF; the string did not spill over
        .ee_quit()
        .quit();
    auto r = run_program("Q237DEMO", s.keys, {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.text, r.out));
    std::filesystem::remove_all(dir);
}

}  // namespace
