// Console calls against the OS's keyboard and console services on the
// simulated COM1: keys are typed over the line, the text is what arrives at
// the far end.
#include "lib/core/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hal/hal.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"

using namespace sim;

namespace {

// Runs the console calls on a simulated controller whose keyboard input is a script given to
// boot(). A test boots with its keys, makes the calls, then compares return values, buffers and
// the text that reached the far end. Keys come in over the simulated line, so a test that polls
// needs wait_for_key() first, while LineInput, Scanf and Getch wait by themselves. The line feed
// mode and the scan buffer are globals of the library, not of the controller, so a new boot() does
// not reset them and TearDown does.
class ConsoleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The library's state outlives a test: put the image's values back.
        bLfMode = 0;
        // A test may have pointed the scan buffer at a local array; left so, the next Scanf would
        // write into a stack frame that is gone.
        ResetScanBuffer();
    }
    void boot(const std::string& keys) { c = make_test_controller("", keys); }
    // Everything the program has sent, once the port has sent it.
    std::string text() {
        c->os->drain_console();
        return script_console(*c).output;
    }
    // Waits (as a program would, polling) until a typed key has arrived.
    void wait_for_key() {
        // The value read is thrown away; the access only gives the machine something to do between
        // polls. After 10000 rounds the loop gives up, so a missing key shows in the caller's next
        // check instead of hanging the test.
        for (int i = 0; i < 10000 && !Kbhit(); ++i) hal_inw(0xFF28);
    }
    std::unique_ptr<Controller> c;
};

TEST_F(ConsoleTest, LineInputEditsAndEchoes) {
    // A rub-out is echoed as back, blank, back, and only when a character is there to remove:
    // "ab\bc" sends "ab", "\b \b", "c". Enter is echoed as CR LF but not stored. A line that
    // reaches maxlen returns at once without a line end; with maxlen 3, "ab\bcd" holds a, c, d and
    // stops at d. Strings with an embedded NUL are built with an explicit length, or they would
    // end there.
    struct Case {
        const char* name;
        std::string keys;
        int maxlen;
        std::string stored;
        std::string echo;
    } cases[] = {
        {"plain line", "abc\r", 10, "abc", "abc\r\n"},
        {"rub-out", "ab\bc\r", 10, "ac", "ab\b \bc\r\n"},
        {"rub-out on an empty line does nothing", "\b\bx\r", 10, "x", "x\r\n"},
        {"rub-out of everything", "ab\b\b\b\r", 10, "", "ab\b \b\b \b\r\n"},
        {"control keys are stored", std::string("a\x1b\n\0b\r", 6), 10, std::string("a\x1b\n\0b", 5),
         std::string("a\x1b\n\0b\r\n", 7)},
        {"full line ends without Enter", "0123456789", 10, "0123456789", "0123456789"},
        {"a freed place can be typed again", "ab\bcd", 3, "acd", "ab\b \bcd"},
        {"Enter alone", "\r", 10, "", "\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boot(k.keys);
        char buf[32];
        // The fill makes the check of buf[n] meaningful: a zero there can only have been written
        // by LineInput.
        std::memset(buf, 'Z', sizeof buf);
        int n = LineInput(buf, k.maxlen);
        EXPECT_EQ(n, int(k.stored.size()));
        // Compared by length and not as a C string, because one stored line contains a NUL itself.
        EXPECT_EQ(std::string(buf, size_t(n)), k.stored);
        EXPECT_EQ(buf[n], 0) << "NUL after the line";
        EXPECT_EQ(text(), k.echo);
    }
}

// With maxlen 0 the call still writes the terminator, so even then the buffer needs one byte.
TEST_F(ConsoleTest, LineInputOfNoRoomReadsNoKey) {
    boot("x");
    char buf[4] = "abc";
    EXPECT_EQ(LineInput(buf, 0), 0);
    EXPECT_EQ(buf[0], 0);
    wait_for_key();
    EXPECT_EQ(Getch(), 'x') << "the key is still waiting";
}

TEST_F(ConsoleTest, EnterAfterAFullLineMakesTheNextReadEmpty) {
    boot("0123456789\r");
    char buf[16];
    EXPECT_EQ(LineInput(buf, 10), 10);
    // The first call returned on the tenth character and left the Enter in the queue. This call
    // takes it as an empty line, and the CR LF in the output is its echo.
    EXPECT_EQ(LineInput(buf, 10), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(text(), "0123456789\r\n");
}

TEST_F(ConsoleTest, ScanfScansOneEditedLine) {
    // An empty line gives 0 but a line of blanks gives -1, so callers must not treat the two
    // alike. Editing is finished before scanning starts: "9\b7" is scanned as 7.
    struct Case {
        const char* keys;
        const char* fmt;
        int result;
        std::string values;  // what the fields hold afterwards
    } cases[] = {
        {"\r", "%d", 0, "d=-7"},
        {"42\r", "%d", 1, "d=42"},
        {"-3 4\r", "%d %d", 2, "d=-3 e=4"},
        {"3 x\r", "%d %d", 1, "d=3 e=-7"},
        {"abc\r", "%d", 0, "d=-7"},
        {"   \r", "%d", -1, "d=-7"},
        {"65535\r", "%u", 1, "u=65535"},
        {"1f\r", "%x", 1, "u=31"},
        {"123456\r", "%ld", 1, "l=123456"},
        {"2.5\r", "%f", 1, "f=2.50"},
        {"hello world\r", "%s", 1, "s=hello"},
        {"q\r", "%c", 1, "s=q"},
        {"9\b7\r", "%d", 1, "d=7"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.fmt) + " on '" + k.keys + "'");
        boot(k.keys);
        // -7 is not typed in any case, so finding it afterwards shows that the field was left
        // unassigned.
        int d = -7, e = -7;
        unsigned u = 0;
        long l = 0;
        float f = 0;
        char s[32] = "";
        int r = 0;
        std::string fmt = k.fmt;
        // The whole format is compared, so "%d" does not also match "%d %d" and a single call runs
        // per case. A second call would wait for keys the script does not have.
        if (fmt == "%d") r = Scanf("%d", &d);
        if (fmt == "%d %d") r = Scanf("%d %d", &d, &e);
        if (fmt == "%u") r = Scanf("%u", &u);
        if (fmt == "%x") r = Scanf("%x", &u);
        if (fmt == "%ld") r = Scanf("%ld", &l);
        if (fmt == "%f") r = Scanf("%f", &f);
        if (fmt == "%s") r = Scanf("%s", s);
        if (fmt == "%c") r = Scanf("%c", s);
        EXPECT_EQ(r, k.result);
        char got[64];
        if (fmt == "%d")
            std::snprintf(got, sizeof got, "d=%d", d);
        else if (fmt == "%d %d")
            std::snprintf(got, sizeof got, "d=%d e=%d", d, e);
        else if (fmt == "%u" || fmt == "%x")
            std::snprintf(got, sizeof got, "u=%u", u);
        else if (fmt == "%ld")
            std::snprintf(got, sizeof got, "l=%ld", l);
        else if (fmt == "%f")
            std::snprintf(got, sizeof got, "f=%.2f", double(f));
        else
            std::snprintf(got, sizeof got, "s=%s", s);
        EXPECT_EQ(got, k.values);
    }
}

// Numbers as the controller's C library reads them: a float is sign, digits,
// point and exponent alone, so the host's "nan", "inf" and hexadecimal floats
// are no numbers; integers keep the C library's syntax (0x for %x and %i).
TEST_F(ConsoleTest, ScanfNumbersTakeTheControllersSyntaxAlone) {
    // The kind picks the variable whose address goes through the variable arguments. It has to
    // agree with the format, since a mismatch would store a value of the wrong size.
    enum Kind { Float, Double, Int, Unsigned, Short, IntInt, FloatChar, Text };
    // A number ends where its syntax ends, and the rest stays for the next conversion: "0x1p1" as
    // a float is 0 with x left over, and "2e+x" gives 2 and then 'e', because an exponent without
    // digits is handed back whole. 1e39 is beyond a float's range, so "%f" assigns nothing while
    // "%lf" stores it.
    struct Case {
        const char* keys;
        const char* fmt;
        Kind kind;
        // Counts assigned fields only: "%*d %d" on "1 2" skips the 1, puts 2 in the first variable
        // and returns 1. Matched literal characters, such as the final percent sign of "50%", add
        // nothing.
        int result;
        // Integers are cut to the size of their field: 70000 in a short is 70000 - 65536 = 4464,
        // and -1 read as unsigned is 4294967295.
        std::string values;  // what the fields hold afterwards
    } cases[] = {
        {"nan\r", "%f", Float, 0, "-7"},
        {"NAN\r", "%f", Float, 0, "-7"},
        {"inf\r", "%f", Float, 0, "-7"},
        {"-infinity\r", "%f", Float, 0, "-7"},
        {"0x1p1\r", "%f", Float, 1, "0"},
        {"0X10\r", "%f", Float, 1, "0"},
        {"nan\r", "%lf", Double, 0, "-7"},
        {"0x1p1\r", "%lf", Double, 1, "0"},
        {"1e39\r", "%f", Float, 0, "-7"},
        {"1e39\r", "%lf", Double, 1, "1e+39"},
        {" -2.5e-1\r", "%f", Float, 1, "-0.25"},
        {"+.5\r", "%f", Float, 1, "0.5"},
        {"5.\r", "%f", Float, 1, "5"},
        {".\r", "%f", Float, 0, "-7"},
        {"-\r", "%f", Float, 0, "-7"},
        {"1e\r", "%f%c", FloatChar, 2, "1 e"},
        {"2e+x\r", "%f%c", FloatChar, 2, "2 e"},
        {"3E2x\r", "%f%c", FloatChar, 2, "300 x"},
        {"1234.5\r", "%3f%c", FloatChar, 2, "123 4"},
        {"1f\r", "%x", Unsigned, 1, "31"},
        {"0x1f\r", "%x", Unsigned, 1, "31"},
        {"0x\r", "%x", Unsigned, 1, "0"},
        {"0x10\r", "%i", Int, 1, "16"},
        {"017\r", "%i", Int, 1, "15"},
        {"  -12abc\r", "%d", Int, 1, "-12"},
        {"0x1f\r", "%d", Int, 1, "0"},
        {"+-1\r", "%d", Int, 0, "-7"},
        {"70000\r", "%hd", Short, 1, "4464"},
        {"-1\r", "%u", Unsigned, 1, "4294967295"},
        {"1234\r", "%2d%d", IntInt, 2, "12 34"},
        {"1,2\r", "%d,%d", IntInt, 2, "1 2"},
        {"1;2\r", "%d,%d", IntInt, 1, "1 -7"},
        {"1\r", "%d,%d", IntInt, 1, "1 -7"},
        {"1 2\r", "%*d %d", IntInt, 1, "2 -7"},
        {"50%\r", "%d%%", Int, 1, "50"},
        {"abc1\r", "%[a-c]", Text, 1, "abc"},
        {"ab cd\r", "%3c", Text, 1, "ab "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.fmt) + " on '" + k.keys + "'");
        boot(k.keys);
        float f = -7;
        double d = -7;
        int i = -7, j = -7;
        unsigned u = 7;
        short h = -7;
        // Zeroed because %c and %3c store no terminator; the zeros already there end the text.
        char s[16] = "";
        int r = 0;
        char got[64] = "";
        switch (k.kind) {
            case Float:
                r = Scanf(k.fmt, &f);
                std::snprintf(got, sizeof got, "%g", double(f));
                break;
            case Double:
                r = Scanf(k.fmt, &d);
                std::snprintf(got, sizeof got, "%g", d);
                break;
            case Int:
                r = Scanf(k.fmt, &i);
                std::snprintf(got, sizeof got, "%d", i);
                break;
            case Unsigned:
                r = Scanf(k.fmt, &u);
                std::snprintf(got, sizeof got, "%u", u);
                break;
            case Short:
                r = Scanf(k.fmt, &h);
                std::snprintf(got, sizeof got, "%d", h);
                break;
            case IntInt:
                r = Scanf(k.fmt, &i, &j);
                std::snprintf(got, sizeof got, "%d %d", i, j);
                break;
            case FloatChar:
                r = Scanf(k.fmt, &f, s);
                std::snprintf(got, sizeof got, "%g %c", double(f), s[0]);
                break;
            case Text:
                r = Scanf(k.fmt, s);
                std::snprintf(got, sizeof got, "%s", s);
                break;
        }
        EXPECT_EQ(r, k.result);
        EXPECT_EQ(got, k.values);
    }
}

TEST_F(ConsoleTest, ScanBufferLimitsTheLine) {
    char mine[20];
    // The result is the longest line that fits, one less than the size, as the last byte is kept
    // for the NUL.
    EXPECT_EQ(SetScanBuffer(mine, 20), 19);
    // Booting after SetScanBuffer does not undo it. Of the 25 sevens Scanf takes 19; the others
    // and the Enter are dropped with this controller at the next boot, so they cannot run into the
    // second half.
    boot(std::string(25, '7') + "\r");
    char s[64] = "";
    EXPECT_EQ(Scanf("%s", s), 1);
    EXPECT_EQ(std::string(s), std::string(19, '7'));
    EXPECT_EQ(ScanBufPtr, mine);
    EXPECT_EQ(text(), std::string(19, '7')) << "cut short: no line end echoed";

    ResetScanBuffer();
    EXPECT_EQ(ScanBufPtr, ScanLineBuf);
    boot(std::string(85, '5') + "\r");
    char big[128] = "";
    EXPECT_EQ(Scanf("%s", big), 1);
    // The library's own buffer takes 80 characters, so 5 of the 85 typed are left unread.
    EXPECT_EQ(std::strlen(big), 80u);
    EXPECT_EQ(std::strlen(ScanLineBuf), 80u);
}

TEST_F(ConsoleTest, LfModeSendsCrBeforeEveryLf) {
    boot("");
    Puts("a\nb");
    bLfMode = 1;
    Puts("a\nb");
    Putch('\n');
    bLfMode = 0;
    Putch('\n');
    // In order: the first Puts unchanged, the second with CR before its LF, Putch as CR LF, and
    // the last Putch as a bare LF again. The mode is looked at on each call, so switching it
    // affects only later output.
    EXPECT_EQ(text(), "a\nba\r\nb\r\n\n");
}

TEST_F(ConsoleTest, KbhitReportsWithoutRemoving) {
    // The explicit length keeps the NUL as a second key.
    boot(std::string("x\0", 2));
    EXPECT_EQ(Kbhit(), 0) << "nothing has arrived yet";
    wait_for_key();
    EXPECT_EQ(Kbhit(), 'x');
    EXPECT_EQ(Kbhit(), 'x') << "still waiting";
    EXPECT_EQ(Getch(), 'x');
    // Works for key 0 too, since Kbhit reports it as -1, which also ends the polling loop.
    wait_for_key();
    EXPECT_EQ(Kbhit(), -1) << "key word 0 must not read as no key";
    EXPECT_EQ(Getch(), 0);
    EXPECT_EQ(Kbhit(), 0);
}

TEST_F(ConsoleTest, GetchAtTheEndOfTheScriptEndsTheRun) {
    boot("");
    try {
        // With no keys left the wait cannot end, so the simulator throws out of the call. Any
        // other exception passes this handler and fails the test.
        Getch();
        FAIL() << "Getch returned without a key";
    } catch (const MachineStopped& s) {
        EXPECT_EQ(s.reason, StopReason::InputEnded);
    }
}

TEST_F(ConsoleTest, PrintFormatsAndWrites) {
    boot("");
    // "12-ab|" is 6 characters, the padded "  3.1" 5 and the line end 2, which makes 13.
    EXPECT_EQ(Print("%d-%s|%5.1f\r\n", 12, "ab", 3.14159), 13);
    EXPECT_EQ(Print("%c%c%c", 'a', 0, 'b'), 3) << "the length counts past an embedded NUL";
    EXPECT_EQ(text(), "12-ab|  3.1\r\na") << "the text stops at the NUL";
}

TEST_F(ConsoleTest, PrintKeepsToItsBuffer) {
    boot("");
    // The cycling letters make a shifted or repeated piece visible, which a run of one letter
    // would hide.
    std::string longer(300, 'x');
    for (int i = 0; i < 300; ++i) longer[size_t(i)] = char('a' + i % 26);
    // The result is the length kept, 255, not the 300 the full text would need. The last byte of
    // the 256 holds the NUL.
    EXPECT_EQ(Print("%s", longer.c_str()), 255);
    EXPECT_EQ(PrintBuf[255], 0);
    EXPECT_EQ(text(), longer.substr(0, 255));
    EXPECT_EQ(Print("%s", std::string(255, 'y').c_str()), 255) << "exactly 255 fit";
    EXPECT_EQ(DummyPrint("%s%s", longer.c_str(), longer.c_str()), 255);
    EXPECT_EQ(std::strlen(PrintBuf), 255u);
}

TEST_F(ConsoleTest, DummyPrintFormatsWithoutWriting) {
    boot("");
    EXPECT_EQ(DummyPrint("%d", 1234), 4);
    // The text stays in PrintBuf, which Print uses as well, so the next call of either overwrites
    // it.
    EXPECT_STREQ(PrintBuf, "1234");
    EXPECT_EQ(text(), "");
}

}  // namespace
