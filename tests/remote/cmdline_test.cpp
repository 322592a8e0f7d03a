// The command-line layer against scripted far ends on COM2 and COM3: what goes
// on the wire, how replies are taken apart, checked and timed out, and that
// nothing is written past the caller's buffer.
#include "lib/remote/cmdline.h"

#include <cstring>

#include "tests/remote/remote_fixture.h"
#include "tests/support/program_harness.h"

using namespace remote_test;

namespace {

class CmdLine : public Remote {
protected:
    void SetUp() override {
        boot();
        ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
        far = &peer_on(2);
    }
    // Reads one reply into a 20-byte buffer that sits between two guards.
    int receive(int bufsize, int32_t timeout, int checksum, std::string* text) {
        struct {
            char before[8];
            char buf[20];
            char after[8];
        } area;
        std::memset(&area, 0x5A, sizeof area);
        int r = ReceiveReplyLine(2, area.buf, bufsize, timeout, checksum);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(area.before[i], 0x5A);
            EXPECT_EQ(area.after[i], 0x5A);
        }
        for (int i = bufsize; i < 20; ++i) EXPECT_EQ(area.buf[i], 0x5A) << "written past bufsize at " << i;
        *text = std::string(area.buf, strnlen(area.buf, size_t(bufsize)));
        EXPECT_LT(text->size(), size_t(bufsize)) << "no NUL";
        return r;
    }
    sim::ScriptedPeer* far = nullptr;
};

TEST_F(CmdLine, SendPutsTheChecksumDigitsAndCrBehindTheText) {
    struct Case {
        const char* text;
        int checksum;
        const char* wire;
    } cases[] = {
        {"$012", 1, "$012B7\r"},  // 0x24 + 0x30 + 0x31 + 0x32
        {"$012", 0, "$012\r"},     {"#012+07.500", 1, "#012+07.5000B\r"}, {"", 1, "00\r"}, {"", 0, "\r"},
        {"~~~~~", 1, "~~~~~76\r"},  // the sum wraps at 256
    };
    for (const Case& k : cases) {
        far->received.clear();
        EXPECT_EQ(SendCmdLine(2, k.text, k.checksum), 0);
        run_ms(3);
        EXPECT_EQ(far->text(), k.wire) << k.text;
    }
}

TEST_F(CmdLine, PortOutsideOneToEightIsRefusedWithoutTraffic) {
    std::string got;
    for (int port : {0, 9, -1, 100}) {
        EXPECT_EQ(SendCmdLine(port, "$012", 1), -1) << port;
        char buf[20] = "untouched";
        EXPECT_EQ(ReceiveReplyLine(port, buf, 20, 100, 0), -1) << port;
        EXPECT_STREQ(buf, "") << "the buffer is a text on every return";
        EXPECT_EQ(buf[1], 'n') << "only the NUL is written";
    }
    run_ms(3);
    EXPECT_EQ(far->text(), "");
}

TEST_F(CmdLine, RepliesAreTakenApartAndChecked) {
    struct Case {
        std::string wire;
        int checksum;
        int result;
        const char* text;
    } cases[] = {
        {"!01\r", 0, 0, "!01"},
        {"!01\r", 1, -14, "!01"},    // ! does not sum to 01
        {"!0182\r", 1, 0, "!0182"},  // 0x21 + 0x30 + 0x31 = 0x82; the digits stay
        {"!0100\r", 1, -14, "!0100"},
        {std::string("!\0"
                     "01\r",
                     5),
         0, 0, "!01"},  // NUL bytes are dropped
        {"*2A\r", 1, 0, "*2A"},
        {"*2a\r", 1, -14, "*2a"},  // only upper-case digits
        {"5\r", 1, -14, "5"},      // fewer than two bytes
        {"\r", 1, -14, ""},
        {"\r", 0, 0, ""},
        {"!0123456789ABCDEFGHIJ\r", 0, 0, "!0123456789ABCDEFGH"},  // the rest is dropped up to the CR
    };
    for (const Case& k : cases) {
        far->send(k.wire);
        std::string text;
        EXPECT_EQ(receive(20, 100, k.checksum, &text), k.result) << kelm_test::visible(k.wire);
        EXPECT_EQ(text, k.text);
    }
}

TEST_F(CmdLine, ASmallBufferKeepsItsNulAndTheLineEndsAtItsCr) {
    far->send("!0182\r>\r");
    std::string text;
    EXPECT_EQ(receive(4, 100, 0, &text), 0);
    EXPECT_EQ(text, "!01");
    EXPECT_EQ(receive(4, 100, 0, &text), 0) << "the next line is whole";
    EXPECT_EQ(text, ">");
    far->send("!0182\r");
    EXPECT_EQ(receive(4, 100, 1, &text), -14) << "a cut line cannot pass its check";
    far->send("!01\r");
    EXPECT_EQ(receive(1, 100, 0, &text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(CmdLine, TimeOutRunsFromTheCall) {
    std::string text;
    uint32_t t0 = GetTimeTicks();
    EXPECT_EQ(receive(20, 50, 0, &text), -5);
    uint32_t spent = GetTimeTicks() - t0;
    EXPECT_EQ(text, "");
    EXPECT_GE(spent, 51u);
    EXPECT_LE(spent, 53u);

    // One byte every 30 ms: the line is still open when the 50 ticks are up.
    Time now = m().now();
    for (int i = 0; i < 4; ++i) far->send(std::string(1, "!01\r"[i]), now + Time(i) * 30 * kMs);
    EXPECT_EQ(receive(20, 50, 0, &text), -5);
    EXPECT_EQ(text, "!0");
    run_ms(100);
    EXPECT_EQ(receive(20, 50, 0, &text), 0) << "the rest of the line is the next reply";
    EXPECT_EQ(text, "1");
}

TEST_F(CmdLine, TimeOutAcrossTheWrapOfTheCounter) {
    // The counter passes 0xFFFFFFFF during the wait: still 50 ticks, neither at once nor never.
    for (uint32_t start : {0xFFFFFFE0u, 0x7FFFFFF0u}) {
        hal_poked(TimeTicks, start);
        std::string text;
        EXPECT_EQ(receive(20, 50, 0, &text), -5) << start;
        uint32_t spent = GetTimeTicks() - start;
        EXPECT_GE(spent, 51u) << start;
        EXPECT_LE(spent, 53u) << start;
    }
}

TEST_F(CmdLine, ErrorFlagOnAnEmptyRingDoesNotHoldTheReader) {
    err_2 = 1;  // set by a full ring; the ring has been read empty since
    std::string text;
    EXPECT_EQ(receive(20, 10, 0, &text), -5);
    EXPECT_EQ(text, "");
}

TEST_F(CmdLine, ExpansionPortsAreReachedThroughTheTable) {
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    sim::ScriptedPeer& p3 = peer_on(3);
    EXPECT_EQ(SendCmdLine(3, "$01M", 0), 0);
    run_ms(3);
    EXPECT_EQ(p3.text(), "$01M\r");
    EXPECT_EQ(far->text(), "") << "nothing on COM2";
    p3.send("!01AO4\r");
    char buf[20];
    EXPECT_EQ(ReceiveReplyLine(3, buf, 20, 100, 0), 0);
    EXPECT_STREQ(buf, "!01AO4");
}

TEST_F(CmdLine, TheLastPortEightIsNotRefused) {
    ASSERT_EQ(InstallCom_8(115200, 8, 0, 1), 0);
    sim::ScriptedPeer& p8 = peer_on(8);
    EXPECT_EQ(SendCmdLine(8, "$012", 1), 0);
    run_ms(3);
    EXPECT_EQ(p8.text(), "$012B7\r");
    p8.send("!01AO446\r");  // 0x21 + 0x30 + 0x31 + 0x41 + 0x4F + 0x34 = 0x146
    char buf[20];
    EXPECT_EQ(ReceiveReplyLine(8, buf, 20, 100, 1), 0);
    EXPECT_STREQ(buf, "!01AO446");
}

TEST(HexDigit, ValueOfEveryKindOfCharacter) {
    struct Case {
        int c, v;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'G', 0},
                 {'g', 0}, {' ', 0}, {0, 0},    {'/', 0},  {':', 0},  {'@', 0},  {0x141, 0}};
    for (const Case& k : cases) EXPECT_EQ(HexDigitValue(k.c), k.v) << k.c;
}

}  // namespace
