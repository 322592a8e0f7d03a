// The serial items of the serial-board demos, run as the operator would:
// the loopback of a typed word on every port of every board, with and
// without the plug, and the RTS and CTS items on the ports with modem lines.
#include <cstdio>
#include <string>

#include "tests/serialboards/serial_demo_test_text.h"
#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;
using namespace serialboard_text;

namespace {

std::string N(int port) { return std::to_string(port); }
std::string Header(const std::string& before, int port) {
    return before + "Send & Receive data to/from COM" + N(port) + "\r\n";
}

// The walk to a port's items in each program. Programs with a submenu per
// port are entered and left; the others choose the port's item from the menu.
void Enter(Session& s, const std::string& prog, int port) {
    if (prog == "Q232DEMO") s.show(kQ232Menu).type(port == 3 ? "1" : "2");
    if (prog == "Q233DEMO") s.show(kQ233Menu).type(N(port - 2));
    if (prog == "Q236DEMO") s.show(kQ236Menu).type("8").show("\r\n");
    if (prog == "Q241DEMO") s.show(kQ241Menu).type("5").show("\r\n");
}

// Item 1 loopback, 2 RTS, 3 CTS of the port.
void Item(Session& s, const std::string& prog, int port, int item) {
    std::string i = N(item);
    if (prog == "Q231DEMO") s.show(kQ231Menu).type(i);
    if (prog == "Q232DEMO") s.show(port == 3 ? kQ232Com3 : kQ232Com4).type(i);
    if (prog == "Q233DEMO") s.show(Q233Sub(port)).type(i);
    if (prog == "Q234DEMO") s.show(kQ234Menu).type(N(port - 2));
    if (prog == "Q235DEMO") s.show(kQ235Menu).type("8").show("\r\n");
    if (prog == "Q236DEMO") s.show(kQ236Com3).type(i).show("\r\n");
    if (prog == "Q239DEMO") s.show(kQ239Menu).type(N(port - 2));
    if (prog == "Q241DEMO") s.show(kQ241Com3).type(i).show("\r\n");
    if (prog == "Q242DEMO") s.show(kQ242Menu).type(N(port + 4)).show("\n\r");
    if (prog == "Q243DEMO") s.show(kQ243Menu).type(N(port - 2));
}

void Pause(Session& s, const std::string& prog) {
    if (prog == "Q235DEMO" || prog == "Q242DEMO")
        s.show(kPlease);
    else if (prog == "Q236DEMO" || prog == "Q241DEMO")
        s.show(kPleaseSub);
    else if (prog == "Q243DEMO")
        s.show(kQ243Pause);
    else
        s.show(kPress);
    s.key();
}

void Leave(Session& s, const std::string& prog, int port) {
    if (prog == "Q232DEMO") s.show(port == 3 ? kQ232Com3 : kQ232Com4).type("4");
    if (prog == "Q233DEMO") s.show(Q233Sub(port)).type("4");
    if (prog == "Q236DEMO") s.show(kQ236Com3).type("4").show("\r\n");
    if (prog == "Q241DEMO") s.show(kQ241Com3).type("4").show("\r\n");
}

void Quit(Session& s, const std::string& prog) {
    if (prog == "Q231DEMO") s.show(kQ231Menu).type("4");
    if (prog == "Q232DEMO") s.show(kQ232Menu).type("3");
    if (prog == "Q233DEMO") s.show(kQ233Menu).type("4");
    if (prog == "Q234DEMO") s.show(kQ234Menu).type("7");
    if (prog == "Q235DEMO") s.show(kQ235Menu).type("9").show("\r\n");
    if (prog == "Q236DEMO") s.show(kQ236Menu).type("9").show("\r\n");
    if (prog == "Q239DEMO") s.show(kQ239Menu).type("4");
    if (prog == "Q241DEMO") s.show(kQ241Menu).type("6").show("\r\n");
    if (prog == "Q242DEMO") s.show(kQ242Menu).type("11").show("\n\r");
    if (prog == "Q243DEMO") s.show(kQ243Menu).type("7");
}

std::string BannerOf(const std::string& prog) {
    std::string title = prog == "Q242DEMO" ? "Kelm-T2 + Q242" : "Kelm-R4 + " + prog.substr(0, 4);
    if (prog == "Q231DEMO" || prog == "Q242DEMO" || prog == "Q243DEMO") return Banner(title, "\n\r", "\n\r");
    if (prog == "Q234DEMO" || prog == "Q235DEMO") return Banner(title, "\r\n", "\n\r");
    return Banner(title, "\r\n", "\r\n");
}

// The loopback's own texts in each program: header, read text and verdict ending.
void LoopbackTexts(const std::string& prog, int port, std::string* header, std::string* sep, std::string* eol) {
    *header = "";
    *sep = ",";
    *eol = "\r\n";
    if (prog == "Q231DEMO") {
        *header = Header("\n\r", port);
        header->replace(header->size() - 2, 2, "\n\r");
    } else if (prog == "Q232DEMO" || prog == "Q234DEMO" || prog == "Q239DEMO") {
        *header = Header("\r\n", port);
        if (prog == "Q234DEMO" && port != 5) *sep = ", ";
        if (prog == "Q239DEMO" && port != 3) *sep = ", ";
    } else if (prog == "Q233DEMO") {
        *header = Header(port == 3 ? "\n\r" : "\r\n", port);
    } else if (prog == "Q235DEMO") {
        *sep = ", ";
    } else if (prog == "Q236DEMO") {
        *eol = "\n\r";
    } else if (prog == "Q242DEMO") {
        *eol = "\n\r\n\r";
    } else if (prog == "Q243DEMO") {
        *header = "\n\rSend & Receive data to/from COM" + N(port) + "\n\r";
        *eol = "\n\r";
    }
}

struct LoopCase {
    const char* prog;
    int port;
    const char* machine;  // on top of the program's own
    const char* word;
    const char* back;  // what the read text shows
    bool ok;
};

class Loopback : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loopback, TypedWordComesBackWithItsCountAndVerdict) {
    const LoopCase& c = GetParam();
    std::string header, sep, eol;
    LoopbackTexts(c.prog, c.port, &header, &sep, &eol);
    Session s;
    s.show(BannerOf(c.prog));
    Enter(s, c.prog, c.port);
    Item(s, c.prog, c.port, 1);
    s.show(header).show(kEnter).type(c.word).show(Result(c.port, c.back, c.ok, eol, sep));
    Pause(s, c.prog);
    Leave(s, c.prog, c.port);
    Quit(s, c.prog);
    auto r = run_program(c.prog, s.keys, {.machine = c.machine});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.out, r.out));
}

std::string CaseName(const ::testing::TestParamInfo<LoopCase>& i) {
    return std::string(i.param.prog) + "_COM" + N(i.param.port) + (i.param.machine[0] ? "_unplugged" : "") +
           (i.param.word[0] ? "" : "_empty");
}

// Each board's ports with their default plugs; then without the plug.
INSTANTIATE_TEST_SUITE_P(
    SerialBoards, Loopback,
    ::testing::Values(
        LoopCase{"Q231DEMO", 3, "", "Hello123", "Hello123", true}, LoopCase{"Q232DEMO", 3, "", "abc", "abc", true},
        LoopCase{"Q232DEMO", 4, "", "xyz", "xyz", true}, LoopCase{"Q233DEMO", 3, "", "one", "one", true},
        LoopCase{"Q233DEMO", 4, "", "two", "two", true}, LoopCase{"Q233DEMO", 5, "", "three", "three", true},
        LoopCase{"Q234DEMO", 3, "", "c3", "c3", true}, LoopCase{"Q234DEMO", 4, "", "c4", "c4", true},
        LoopCase{"Q234DEMO", 5, "", "c5", "c5", true}, LoopCase{"Q234DEMO", 6, "", "c6", "c6", true},
        LoopCase{"Q234DEMO", 7, "", "c7", "c7", true}, LoopCase{"Q234DEMO", 8, "", "c8", "c8", true},
        LoopCase{"Q235DEMO", 3, "", "q235", "q235", true}, LoopCase{"Q236DEMO", 3, "", "q236", "q236", true},
        LoopCase{"Q239DEMO", 3, "", "bus3", "bus3", true}, LoopCase{"Q239DEMO", 4, "", "bus4", "bus4", true},
        LoopCase{"Q239DEMO", 5, "", "bus5", "bus5", true}, LoopCase{"Q241DEMO", 3, "", "q241", "q241", true},
        LoopCase{"Q242DEMO", 3, "", "p3", "p3", true}, LoopCase{"Q242DEMO", 4, "", "p4", "p4", true},
        LoopCase{"Q242DEMO", 5, "", "p5", "p5", true}, LoopCase{"Q242DEMO", 6, "", "p6", "p6", true},
        LoopCase{"Q243DEMO", 3, "", "n3", "n3", true}, LoopCase{"Q243DEMO", 4, "", "n4", "n4", true},
        LoopCase{"Q243DEMO", 5, "", "n5", "n5", true},
        // The plug taken out.
        LoopCase{"Q231DEMO", 3, "com3=none", "Hello123", "", false},
        LoopCase{"Q232DEMO", 4, "com4=none", "abc", "", false}, LoopCase{"Q234DEMO", 8, "com8=none", "abc", "", false},
        LoopCase{"Q235DEMO", 3, "com3=none", "abc", "", false}, LoopCase{"Q236DEMO", 3, "com3=none", "abc", "", false},
        LoopCase{"Q241DEMO", 3, "com3=none", "abc", "", false}, LoopCase{"Q242DEMO", 6, "com6=none", "abc", "", false},
        LoopCase{"Q243DEMO", 5, "com5=none", "abc", "", false},
        // An empty line sends nothing, so nothing is shown to work.
        LoopCase{"Q231DEMO", 3, "", "", "", false}),
    CaseName);

TEST(Loopback, OnlyWhatArrivesWithinTwoMillisecondsCounts) {
    // 40 characters take 3.5 ms at 115200 baud: the first part is back, the
    // verdict is the error one, and the rest waits in the ring for the next test.
    const std::string word = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    Session s;
    s.type("1").type(word).key().type("1").type("z").key().type("4");
    auto r = run_program("Q231DEMO", s.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("Read COM port==>");
    ASSERT_NE(at, std::string::npos) << r.out;
    size_t comma = r.out.find(",idata=", at);
    std::string back = r.out.substr(at + 16, comma - at - 16);
    int count = -1;
    std::sscanf(r.out.c_str() + comma, ",idata=%d", &count);
    EXPECT_EQ(count, int(back.size()));
    EXPECT_GT(back.size(), 10u);
    EXPECT_LT(back.size(), word.size());
    EXPECT_EQ(word.compare(0, back.size(), back), 0) << back;
    EXPECT_NE(r.out.find("Send COM3 <==> Receiv COM3 -->Test error\r\n", at), std::string::npos);
    // The next test reads the late part first.
    std::string late = word.substr(back.size()) + "z";
    EXPECT_NE(r.out.find("Read COM port==>" + late + ",idata=" + N(int(late.size())) + "\r\n" +
                         "Send COM3 <==> Receiv COM3 -->Test error\r\n"),
              std::string::npos)
        << kelm_test::visible(r.out);
}

TEST(Loopback, Q239ReadsAtMost256BytesAtATime) {
    // COM3 cross-linked to COM4: four loopbacks of 79 characters (a console
    // line holds 80) on COM3 put 316 bytes into COM4's ring; COM4's next two
    // tests take 256, then the rest (their own words go to COM3).
    const std::string word(79, 'w');
    Session s;
    for (int i = 0; i < 4; ++i) s.type("1").type(word).key();
    s.type("2").type("a").key().type("2").type("b").key().type("4");
    auto r = run_program("Q239DEMO", s.keys, {.machine = "com3=cross:4"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string first = "Read COM port==>" + std::string(256, 'w') + ", idata=256\r\n";
    std::string second = "Read COM port==>" + std::string(60, 'w') + ", idata=60\r\n";
    EXPECT_NE(r.out.find(first), std::string::npos) << kelm_test::visible(r.out);
    EXPECT_NE(r.out.find(second), std::string::npos) << kelm_test::visible(r.out);
}

TEST(Loopback, Q239PortsOnOneBusHearEachOther) {
    // Alone on its pair each port hears only itself; wired together COM5
    // hears COM4's word before its own.
    Session alone, shared;
    for (Session* s : {&alone, &shared}) s->type("2").type("four").key().type("3").type("five").key().type("4");
    auto a = run_program("Q239DEMO", alone.keys);
    EXPECT_NE(a.out.find("Read COM port==>five, idata=4\r\nSend COM5 <==> Receiv COM5 -->Test OK\r\n"),
              std::string::npos)
        << kelm_test::visible(a.out);
    auto b = run_program("Q239DEMO", shared.keys, {.machine = "com4=rs485,com5=rs485"});
    EXPECT_NE(b.out.find("Read COM port==>four, idata=4\r\nSend COM4 <==> Receiv COM4 -->Test OK\r\n"),
              std::string::npos)
        << kelm_test::visible(b.out);
    EXPECT_NE(b.out.find("Read COM port==>fourfive, idata=8\r\nSend COM5 <==> Receiv COM5 -->Test error\r\n"),
              std::string::npos)
        << kelm_test::visible(b.out);
}

// RTS set through the item, CTS read back through the plug (RTS to CTS).
struct ModemCase {
    const char* prog;
    int port;
    std::string rts_prompt, rts_answer, cts_text;  // the item texts in this program (%d for the values)
};

std::string Fill(const std::string& f, int v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f.c_str(), v);
    return buf;
}

class ModemLines : public ::testing::TestWithParam<ModemCase> {};

TEST_P(ModemLines, CtsFollowsTheRtsSetThroughThePlug) {
    const ModemCase& c = GetParam();
    Session s;
    s.show(BannerOf(c.prog));
    Enter(s, c.prog, c.port);
    // RTS off, then on (any non-zero answer), then off again, CTS read after each.
    for (int a : {0, 7, 0}) {
        Item(s, c.prog, c.port, 2);
        s.show(c.rts_prompt).type(N(a)).show(Fill(c.rts_answer, a));
        Pause(s, c.prog);
        Item(s, c.prog, c.port, 3);
        s.show(Fill(c.cts_text, a ? 16 : 0));
        Pause(s, c.prog);
    }
    Leave(s, c.prog, c.port);
    Quit(s, c.prog);
    auto r = run_program(c.prog, s.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(s.out, r.out));
}

std::string ModemName(const ::testing::TestParamInfo<ModemCase>& i) {
    return std::string(i.param.prog) + "_COM" + N(i.param.port);
}

const std::string kRtsPrompt = "\r\nInput 0 or 1? ", kRtsAnswer = "\r\nThe RTS status is %d\r\n";

INSTANTIATE_TEST_SUITE_P(
    SerialBoards, ModemLines,
    ::testing::Values(
        ModemCase{"Q231DEMO", 3, kRtsPrompt, kRtsAnswer, "\n\rCTS status of COM3 is:%d\r\n"},
        ModemCase{"Q232DEMO", 3, kRtsPrompt, kRtsAnswer, "\r\nCTS status of COM3 is:%d\r\n"},
        ModemCase{"Q232DEMO", 4, kRtsPrompt, kRtsAnswer, "\r\nCTS status of COM4 is:%d\r\n"},
        ModemCase{"Q233DEMO", 3, kRtsPrompt, kRtsAnswer, "\r\nCTS status of COM3 is:%d\r\n"},
        ModemCase{"Q233DEMO", 4, kRtsPrompt, kRtsAnswer, "\r\nCTS status of COM4 is:%d\r\n"},
        ModemCase{"Q233DEMO", 5, kRtsPrompt, kRtsAnswer, "\r\nCTS status of COM5 is:%d\r\n"},
        ModemCase{"Q236DEMO", 3, "Input 0 or 1?\n\r", "The RTS status is %d\n\r", "CTS status of COM3 is:%d\n\r"},
        ModemCase{"Q241DEMO", 3, "Input 0 or 1?\r\n", "The RTS status is %d\r\n", "CTS status of COM3 is:%d\r\n"}),
    ModemName);

}  // namespace
