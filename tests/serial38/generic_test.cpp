// The generic calls that take a port number: the bad-port answers, the stubs
// of the modem-line tables, the single-byte reads and PrintCom.
#include <functional>
#include <string>

#include "lib/serial/com12.h"
#include "sim/processor/processor_serial.h"
#include "tests/serial38/rig.h"

using namespace sim;

namespace {

// Drives the calls that take the port number as an argument, over COM1 and COM2 and the expansion
// ports COM3 to COM8. A number outside 1 to 8 must be answered without an I/O access, which the
// machine's access trace shows. Where a port is set to loopback, its bytes and modem lines come
// back to it, so one port shows both directions. Time is simulated: bytes move while run_ms or
// run_until runs, or while a call polls.
class Generic : public rig::Board {};

TEST_F(Generic, BadPortNumbersAreRefusedWithoutTouchingHardware) {
    open_machine("");
    char buf[8] = "abc";
    struct Call {
        const char* name;
        std::function<int(int)> call;
        // IsCom refuses with 0, the answer it also gives for an open port with nothing waiting;
        // the rest use -1.
        int bad;
    } calls[] = {
        {"InstallCom", [](int p) { return InstallCom(p, 115200, 8, 0, 1); }, -1},
        {"RestoreCom", [](int p) { return RestoreCom(p); }, -1},
        {"ToComStr", [](int p) { return ToComStr(p, "abc"); }, -1},
        {"ReadComn", [&](int p) { return ReadComn(p, buf, 8); }, -1},
        {"ToComBufn", [](int p) { return ToComBufn(p, "abc", 3); }, -1},
        {"ToCom", [](int p) { return ToCom(p, 'A'); }, -1},
        {"IsCom", [](int p) { return IsCom(p); }, 0},
        {"ReadCom", [](int p) { return ReadCom(p); }, -1},
        {"SetRtsActive", [](int p) { return SetRtsActive(p); }, -1},
        {"SetRtsInactive", [](int p) { return SetRtsInactive(p); }, -1},
        {"GetCtsStatus", [](int p) { return GetCtsStatus(p); }, -1},
        {"SetDtrActive", [](int p) { return SetDtrActive(p); }, -1},
        {"SetDtrInactive", [](int p) { return SetDtrInactive(p); }, -1},
        {"GetDsrStatus", [](int p) { return GetDsrStatus(p); }, -1},
    };
    m().trace_io = true;
    for (const Call& c : calls) {
        for (int port : {0, 9, -1, 100}) {
            SCOPED_TRACE(testing::Message() << c.name << "(" << port << ")");
            m().trace.clear();
            EXPECT_EQ(c.call(port), c.bad);
            EXPECT_TRUE(m().trace.empty());
        }
    }
    EXPECT_EQ(Chk_Port(1), 0);
    EXPECT_EQ(Chk_Port(8), 0);
    EXPECT_EQ(Chk_Port(0), -1);
    EXPECT_EQ(Chk_Port(9), -1);
}

TEST_F(Generic, ModemLineStubsAnswerTheirFixedValues) {
    open_machine("com3=loopback,com4=loopback,com5=loopback,com6=loopback,com1-cts=on");
    for (int n = 3; n <= 8; ++n) ASSERT_EQ(InstallCom(n, 115200, 8, 0, 1), 0);
    run_ms(1);
    // Ports without the line read as always active; their setters do nothing.
    for (int port : {2, 6, 7, 8}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(GetCtsStatus(port), 1);
        // COM2 is not an expansion UART, so its MCR is not compared and the 0 is not looked at.
        uint8_t mcr = port >= 6 ? uart(port).mcr() : 0;
        EXPECT_EQ(SetRtsActive(port), 0);
        EXPECT_EQ(SetRtsInactive(port), 0);
        if (port >= 6) {
            EXPECT_EQ(uart(port).mcr(), mcr);
        }
    }
    for (int port : {1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(GetDsrStatus(port), 1);
        EXPECT_EQ(SetDtrActive(port), 0);
        EXPECT_EQ(SetDtrInactive(port), 0);
    }
    // COM3 keeps DTR on: the DTR table does not reach it.
    EXPECT_TRUE(uart(3).dtr_out());

    // The lines that exist answer with their hardware bit.
    EXPECT_EQ(GetCtsStatus(1), 2);
    for (int port : {3, 4, 5}) {
        SCOPED_TRACE(port);
        // 16 is the CTS bit of the modem status register. The loopback feeds RTS back as CTS, so
        // switching RTS off turns the 16 into 0.
        EXPECT_EQ(GetCtsStatus(port), 16);
        EXPECT_EQ(SetRtsInactive(port), 0);
        EXPECT_FALSE(uart(port).rts_out());
        EXPECT_EQ(GetCtsStatus(port), 0);
        EXPECT_EQ(SetRtsActive(port), 0);
        EXPECT_EQ(GetCtsStatus(port), 16);
    }
    EXPECT_EQ(GetDsrStatus(4), 1);
    EXPECT_EQ(SetDtrInactive(4), 0);
    // COM4's active answer is 1, like that of the stubs; the drop to 0 is what shows a real line.
    EXPECT_EQ(GetDsrStatus(4), 0);
    EXPECT_EQ(SetDtrActive(4), 0);
    EXPECT_EQ(GetDsrStatus(4), 1);
    for (int n = 3; n <= 8; ++n) RestoreCom(n);
}

TEST_F(Generic, ReadComOnAnExpansionPortDoesNotWait) {
    open_machine("com3=loopback");
    ASSERT_EQ(InstallCom(3, 115200, 8, 0, 1), 0);
    Time t0 = m().now();
    EXPECT_EQ(ReadCom(3), -6);
    // A character at 115200 takes about 87 us, so a call that waited for one could not stay under
    // 20 us.
    EXPECT_LT(m().now() - t0, 20 * kUs);
    EXPECT_EQ(ToCom(3, 'Q'), 0);
    ASSERT_TRUE(run_until([] { return IsCom(3) == 1; }, 5));
    EXPECT_EQ(ReadCom(3), 'Q');
    EXPECT_EQ(IsCom(3), 0);
    RestoreCom(3);
}

TEST_F(Generic, ReadComOnComOneWaitsItsAttempts) {
    open_machine("com1=none");
    ASSERT_EQ(InstallCom(1, 115200, 8, 0, 1), 0);
    Time t0 = m().now();
    EXPECT_EQ(ReadCom(1), -6);
    Time waited = m().now() - t0;
    EXPECT_GT(waited, 2 * kMs);  // 65534 attempts, each a few processor cycles
    // A byte that arrives while it waits is returned.
    ProcessorSerial* com1 = c->com1;
    LineFrame f = make_frame('k', 8, 1, com1->bit_time());
    // Half the measured wait puts the byte in the middle of the next ReadCom(1), whatever one
    // attempt costs. It arrives because simulated time goes on while ReadCom polls.
    m().schedule_in(waited / 2, [com1, f] { com1->line_receive(f); });
    t0 = m().now();
    EXPECT_EQ(ReadCom(1), 'k');
    EXPECT_LT(m().now() - t0, waited);
    RestoreCom(1);
}

TEST_F(Generic, ErrorFlagStaysUntilAByteIsRead) {
    open_machine("com3-uart=850");
    auto& p = peer(3);
    SetComPortBufferSize_3(16, 16);
    ASSERT_EQ(InstallCom(3, 115200, 8, 0, 1), 0);
    p.send("0123456789ABCDEFGHIJ");
    run_ms(4);
    EXPECT_EQ(IsCom(3), -7);
    // A 16-byte ring holds 15: '0' to 'E' are kept and the last five of the 20 are lost.
    EXPECT_EQ(lLostDataNo_3, 5u);
    EXPECT_EQ(ReadCom(3), '0');
    // 14 bytes are still waiting, yet the answer is 1: IsCom says whether there is data, not how
    // much.
    EXPECT_EQ(IsCom(3), 1);
    char buf[32];
    EXPECT_EQ(ReadComn(3, buf, 32), 14);
    EXPECT_EQ(std::string(buf, 14), "123456789ABCDE");
    EXPECT_EQ(IsCom(3), 0);
    RestoreCom(3);
}

TEST_F(Generic, PrintComFormatsQueuesAndAnswersTheLength) {
    open_machine("com3=loopback");
    m().trace_io = true;
    // The length is that of the formatted text, even where nothing can be sent.
    EXPECT_EQ(PrintCom(9, "%s", "abc"), 3);
    EXPECT_TRUE(m().trace.empty());
    m().trace_io = false;
    ASSERT_EQ(InstallCom(3, 115200, 8, 0, 1), 0);
    EXPECT_EQ(PrintCom(3, "x=%d;", 42), 5);
    EXPECT_EQ(PrintCom(3, "%s", ""), 0);
    // Text beyond the 160-byte buffer is cut to what it holds.
    std::string longer(200, 'w');
    // The terminating zero takes one of the 160 bytes, so 159 of the 200 characters go out.
    EXPECT_EQ(PrintCom(3, "%s", longer.c_str()), 159);
    std::string got;
    ASSERT_TRUE(run_until(
        [&] {
            // The condition drains the ring as it waits; 164 is 5 from the first call, 0 from the
            // empty one and 159 from the cut one.
            got += read_all(3);
            return got.size() >= 164;
        },
        50));
    EXPECT_EQ(got, "x=42;" + std::string(159, 'w'));
    RestoreCom(3);
}

TEST_F(Generic, DispatchReachesEveryPort) {
    open_machine("com3=loopback,com4=loopback,com5=loopback,com6=loopback,com7=loopback,com8=loopback,com2=loopback");
    for (int port = 2; port <= 8; ++port) ASSERT_EQ(InstallCom(port, 115200, 8, 0, 1), 0) << port;
    for (int port = 2; port <= 8; ++port) {
        // A different word for each port makes a call that lands on the wrong one visible.
        std::string word = "port" + std::to_string(port);
        EXPECT_EQ(ToComStr(port, word.c_str()), int(word.size()));
    }
    run_ms(5);
    for (int port = 2; port <= 8; ++port) {
        char buf[16] = {};
        int n = ReadComn(port, buf, sizeof buf);
        // A refusal of -1 would become a huge size_t, so a negative count is taken as an empty
        // string.
        EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "port" + std::to_string(port));
    }
    for (int port = 2; port <= 8; ++port) EXPECT_EQ(RestoreCom(port), 0);
}

}  // namespace
