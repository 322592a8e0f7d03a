// COM1 and COM2 against scripted far ends: divisors and limits, the frame
// formats as they appear on the line, the rings, receive errors, and giving
// the console port back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/processor/pic.h"
#include "tests/serial12/fixture.h"

using namespace sim;
using namespace serial12;

namespace {

class Com12Test : public Com12Fixture {};

// ---- baud rates

struct DivisorCase {
    const char* desc;
    uint32_t baud;
    uint16_t divisor;
};

TEST(Com12Divisor, FollowsTheClockConstants) {
    const DivisorCase cases[] = {
        {"clock=40", 115200, 22},           {"clock=40", 9600, 260},
        {"clock=80", 115200, 43},           {"clock=80", 9600, 521},
        {"clock=20,type=0x10", 115200, 11}, {"clock=20,type=0x10", 9600, 132},
    };
    for (const DivisorCase& k : cases) {
        auto c = make_test_controller(k.desc);
        fresh_program();
        ASSERT_EQ(InstallCom_1(k.baud, 8, 0, 1), 0) << k.desc;
        EXPECT_EQ(c->com1->divisor(), k.divisor) << k.desc << " " << k.baud;
        ASSERT_EQ(InstallCom_2(k.baud, 8, 0, 1), 0);
        EXPECT_EQ(c->com2->divisor(), k.divisor) << k.desc << " " << k.baud;
        RestoreCom_1();
        RestoreCom_2();
    }
    // The lowest rate whose divisor fits 16 bits, and the top (clock / 16), on each clock.
    const struct {
        const char* desc;
        uint32_t lowest, top;
    } limits[] = {{"clock=40", 39, 2500000}, {"clock=80", 77, 5000000}, {"clock=20,type=0x10", 20, 1267200}};
    for (const auto& k : limits) {
        auto c = make_test_controller(k.desc);
        fresh_program();
        for (auto [baud, result] : {std::pair{k.lowest - 1, -13}, {k.lowest, 0}, {k.top, 0}, {k.top + 1, -13}}) {
            EXPECT_EQ(SetBaudrate_1(baud), result) << k.desc << " " << baud;
            EXPECT_EQ(SetBaudrate_2(baud), result) << k.desc << " " << baud;
        }
        EXPECT_EQ(c->com1->divisor(), 1) << k.desc;  // the top rate's, kept after the refusal
    }
}

TEST_F(Com12Test, BaudRatesOutsideTheDivisorRangeAreRefused) {
    ASSERT_EQ(SetBaudrate_1(9600), 0);
    EXPECT_EQ(c->com1->divisor(), 260);
    for (uint32_t bad : {0u, 1u, 38u, 2500001u, 4000000u}) {
        EXPECT_EQ(SetBaudrate_1(bad), -13) << bad;
        EXPECT_EQ(SetBaudrate_2(bad), -13) << bad;
        EXPECT_EQ(c->com1->divisor(), 260) << "divisor kept after " << bad;
    }
    EXPECT_EQ(SetBaudrate_1(39), 0);
    EXPECT_EQ(c->com1->divisor(), 64103);
    EXPECT_EQ(SetBaudrate_1(2500000), 0);
    EXPECT_EQ(c->com1->divisor(), 1);
    EXPECT_EQ(InstallCom_2(38, 8, 0, 1), -13);
    EXPECT_EQ(IsCom_2(), -7);  // the error code stays in err_2
}

TEST_F(Com12Test, TheWrongClockConstantsGarbleTheLine) {
    // An 80 MHz controller whose program never ran InitLib keeps the 40 MHz constants.
    c = make_test_controller("clock=80");
    kelm_test::reset_library_modules();
    peer2 = std::make_unique<ScriptedPeer>(m());
    c->com2->connect(peer2.get());
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    ToComStr_2("Hello");
    run_ms(5);
    ASSERT_EQ(peer2->received.size(), 5u);
    EXPECT_NE(peer2->text(), "Hello");

    CheckCpuSpeed();
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    peer2->received.clear();
    ToComStr_2("Hello");
    run_ms(5);
    EXPECT_EQ(peer2->text(), "Hello");
}

// ---- frame formats

struct FormatCase {
    int data, parity, stop;
    uint16_t ctl_bits;
    int16_t stop2, setb8;
    int frame_bits;           // data bits on the line between start and the stop bit
    uint32_t line41, line43;  // what 0x41 and 0x43 become on the line
};

TEST_F(Com12Test, FrameTableAsSeenOnTheLine) {
    const FormatCase cases[] = {
        {7, 0, 1, 0x04, 0, 0, 7, 0x41, 0x43},   {7, 1, 1, 0x19, 0, 0, 8, 0x41, 0xC3},
        {7, 2, 1, 0x09, 0, 0, 8, 0xC1, 0x43},   {7, 3, 1, 0x01, 3, 0, 8, 0xC1, 0xC3},
        {7, 4, 1, 0x01, 4, 0, 8, 0x41, 0x43},   {7, 0, 2, 0x01, 3, 0, 8, 0xC1, 0xC3},
        {7, 1, 2, 0x0B, 1, 0, 9, 0x141, 0x1C3}, {7, 2, 2, 0x1B, 2, 0, 9, 0x1C1, 0x143},
        {7, 3, 2, 0x1B, 3, 1, 9, 0x1C1, 0x1C3}, {7, 4, 2, 0x1B, 4, 1, 9, 0x141, 0x143},
        {8, 0, 1, 0x01, 0, 0, 8, 0x41, 0x43},   {8, 0, 0, 0x01, 0, 0, 8, 0x41, 0x43},
        {8, 0, 2, 0x0B, 0, 1, 9, 0x141, 0x143}, {8, 1, 1, 0x1B, 0, 0, 9, 0x041, 0x143},
        {8, 1, 2, 0x1B, 0, 0, 9, 0x041, 0x143}, {8, 2, 1, 0x0B, 0, 0, 9, 0x141, 0x043},
        {8, 3, 1, 0x0B, 0, 1, 9, 0x141, 0x143}, {8, 4, 1, 0x0B, 0, 2, 9, 0x041, 0x043},
    };
    for (int port = 1; port <= 2; ++port) {
        ScriptedPeer& peer = port == 1 ? *peer1 : *peer2;
        ProcessorSerial& sp = port == 1 ? *c->com1 : *c->com2;
        for (const FormatCase& k : cases) {
            SCOPED_TRACE(testing::Message() << "COM" << port << " " << k.data << "/" << k.parity << "/" << k.stop);
            int r = port == 1 ? InstallCom_1(115200, k.data, k.parity, k.stop)
                              : InstallCom_2(115200, k.data, k.parity, k.stop);
            ASSERT_EQ(r, 0);
            EXPECT_EQ(sp.control() & 0x1F, k.ctl_bits);
            EXPECT_EQ(port == 1 ? _Stop2_1 : _Stop2_2, k.stop2);
            EXPECT_EQ(port == 1 ? _SetB8_1 : _SetB8_2, k.setb8);
            EXPECT_EQ(port == 1 ? ComData7_1 : ComData7_2, k.data == 7 ? 1 : 0);
            peer.received.clear();
            const char bytes[] = {0x41, 0x43, 0x41};
            if (port == 1)
                ToComBufn_1(bytes, 3);
            else
                ToComBufn_2(bytes, 3);
            run_ms(1);
            ASSERT_EQ(peer.received.size(), 3u);
            const uint32_t expect[] = {k.line41, k.line43, k.line41};
            for (int i = 0; i < 3; ++i) {
                const LineFrame& f = peer.received[size_t(i)].frame;
                EXPECT_EQ(f.count, k.frame_bits + 1);
                EXPECT_EQ(f.bits & ((1u << k.frame_bits) - 1), expect[i]) << "byte " << i;
                EXPECT_EQ((f.bits >> k.frame_bits) & 1, 1u) << "stop bit";
            }
        }
    }
}

TEST_F(Com12Test, RejectedFormatsLeaveTheFrameAlone) {
    ASSERT_EQ(SetDataFormat_1(7, 1, 2), 0);  // 0x0B, bit 7 even parity
    uint16_t before = c->com1->control();
    struct {
        int data, parity, stop, result;
    } bad[] = {{9, 0, 1, -2}, {6, 0, 1, -2}, {8, 3, 2, -3}, {8, 4, 0, -3}, {7, 5, 2, -3}, {8, -1, 1, -3}};
    for (auto& b : bad) {
        EXPECT_EQ(SetDataFormat_1(b.data, b.parity, b.stop), b.result);
        EXPECT_EQ(SetDataFormat_2(b.data, b.parity, b.stop), b.result);
        EXPECT_EQ(c->com1->control(), before);
        EXPECT_EQ(_Stop2_1, 1);  // the software modes of the kept frame stay too
        EXPECT_EQ(ComData7_1, 1);
    }
    EXPECT_EQ(InstallCom_1(115200, 9, 0, 1), -2);
    EXPECT_EQ(IsCom_1(), -7);
    EXPECT_EQ(InstallCom_1(115200, 8, 3, 2), -3);
    EXPECT_EQ(err_1, uint8_t(-3));
}

TEST_F(Com12Test, ReceivedParityBitsAndSevenBitMasking) {
    // 7 data bits, mark parity: the port receives 8 bits and bit 7 is masked off.
    peer1->format = LineFormat{115200, 8, 'N', 1};
    ASSERT_EQ(InstallCom_1(115200, 7, 3, 1), 0);
    peer1->send("\xC1\x42");
    ASSERT_TRUE(run_until([] { return InEndIdx_1 == 2; }));
    EXPECT_EQ(ReadCom_1(), 0x41);
    EXPECT_EQ(ReadCom_1(), 0x42);
    EXPECT_EQ(Rcnt_1, 2u);
}

// ---- rings

TEST_F(Com12Test, APortNeverOpenedNeitherSendsNorReads) {
    char buf[8];
    EXPECT_EQ(ToCom_1('A'), -5);
    EXPECT_EQ(ToCom_2('A'), -5);
    EXPECT_EQ(ReadCom_1(), -6);
    EXPECT_EQ(ReadCom_2(), -6);
    EXPECT_EQ(ToComStr_1("abc"), 0);
    EXPECT_EQ(ToComBufn_2("abc", 3), 0);
    EXPECT_EQ(ReadComn_1(buf, 8), 0);
    EXPECT_EQ(IsCom_1(), 0);
    EXPECT_EQ(GetTxBufferFreeSize_1(), 0);
    EXPECT_EQ(GetInputBufFreeSize_2(), 0);
    ClearTxBuffer_1();
    EXPECT_EQ(RestoreCom_1(), 0);  // nothing to give back
    EXPECT_EQ(c->com1->control(), 0x0061);
}

TEST_F(Com12Test, BufferSizeSetterRefusesSizesOutsideTheRange) {
    SetComPortBufferSize_1(2048, 512);
    EXPECT_EQ(InBufSize_1, 2048);
    EXPECT_EQ(OutBufSize_1, 512);
    EXPECT_EQ(SizeToXoff_1, 512);
    EXPECT_EQ(SizeToXon_1, 1024);
    for (auto sz : {std::pair{1, 100}, {100, 1}, {0, 0}, {-5, 100}, {32768, 100}, {100, 40000}}) {
        SetComPortBufferSize_1(sz.first, sz.second);
        SetComPortBufferSize_2(sz.first, sz.second);
        EXPECT_EQ(InBufSize_1, 2048);
        EXPECT_EQ(OutBufSize_1, 512);
        EXPECT_EQ(InBufSize_2, 1024);
    }
    SetComPortBufferSize_2(2, 32767);
    EXPECT_EQ(InBufSize_2, 2);
    EXPECT_EQ(OutBufSize_2, 32767);
    // The sizes take effect at the next open.
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetInputBufFreeSize_1(), 2047);
    EXPECT_EQ(GetTxBufferFreeSize_1(), 511);
}

TEST_F(Com12Test, ResizingAnOpenPortWaitsForTheNextOpen) {
    SetComPortBufferSize_2(16, 16);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    FarPtr out_ring = OutKelmBuf_2;
    hal_pokeb(out_ring, 0xA5);
    SetComPortBufferSize_2(64, 64);
    EXPECT_EQ(InBufSize_2, 16);  // the open rings keep their size
    peer2->send(std::string(40, 'x'));
    ASSERT_TRUE(run_until([] { return Rcnt_2 == 40; }));
    EXPECT_EQ(InEndIdx_2, 15);
    EXPECT_EQ(IsCom_2(), -7);              // the rest found the ring full
    EXPECT_EQ(hal_peekb(out_ring), 0xA5);  // nothing was written past the input ring
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    EXPECT_EQ(InBufSize_2, 64);
    EXPECT_EQ(GetInputBufFreeSize_2(), 63);
    EXPECT_EQ(GetTxBufferFreeSize_2(), 63);

    // COM1's thresholds wait with the sizes; a closed port takes both at once.
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetComPortBufferSize_1(2048, 512);
    EXPECT_EQ(SizeToXoff_1, 256);
    EXPECT_EQ(SizeToXon_1, 512);
    EXPECT_EQ(InBufSize_1, 1024);
    EXPECT_EQ(GetInputBufFreeSize_1(), 1023);
    RestoreCom_1();
    EXPECT_EQ(InBufSize_1, 2048);
    EXPECT_EQ(OutBufSize_1, 512);
    EXPECT_EQ(SizeToXoff_1, 512);
    EXPECT_EQ(SizeToXon_1, 1024);
    SetComPortBufferSize_1(100, 200);
    EXPECT_EQ(InBufSize_1, 100);
    EXPECT_EQ(OutBufSize_1, 200);
    EXPECT_EQ(SizeToXoff_1, 25);
    EXPECT_EQ(SizeToXon_1, 50);
}

TEST_F(Com12Test, OutputRingHoldsSizeMinusOneThenTimesOut) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetCtsControlMode_1(1);
    peer1->set_cts(false);
    ASSERT_EQ(ToCom_1('x'), 0);  // the handler finds CTS off and stops the transmitter
    run_ms(1);
    EXPECT_EQ(bTxRunning_1, 0);
    for (int i = 1; i < 1023; ++i) ASSERT_EQ(ToCom_1('a' + i % 26), 0) << i;
    EXPECT_EQ(GetTxBufferFreeSize_1(), 0);
    Time t0 = now();
    EXPECT_EQ(ToCom_1('!'), -5);
    EXPECT_GE(now() - t0, 9 * kMs);
    EXPECT_LE(now() - t0, 12 * kMs);
    EXPECT_TRUE(peer1->received.empty());
    SetComTimeout_1(50);
    t0 = now();
    EXPECT_EQ(ToComStr_1("more"), 0);
    EXPECT_GE(now() - t0, 49 * kMs);
}

TEST_F(Com12Test, BlockCopiesWrapAroundTheRings) {
    SetComPortBufferSize_2(16, 16);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    // From empty at index 0 the block part takes size - 1.
    c->pic->io_write(0xFF42, 0x000F, true);  // hold the handler off so the ring keeps its bytes
    EXPECT_EQ(ToComBufn_2("0123456789ABCDEFGH", 18), 15);
    EXPECT_EQ(OutEndIdx_2, 15);
    ClearTxBuffer_2();
    EXPECT_EQ(GetTxBufferFreeSize_2(), 15);
    c->pic->io_write(0xFF42, 0x0013, true);

    // Input: 10 bytes, read 10, then 12 more that wrap.
    peer2->send("abcdefghij");
    ASSERT_TRUE(run_until([] { return InEndIdx_2 == 10; }));
    char buf[32] = {};
    EXPECT_EQ(ReadComn_2(buf, 32), 10);
    peer2->send("KLMNOPQRSTUV");
    ASSERT_TRUE(run_until([] { return Rcnt_2 == 22; }));
    EXPECT_EQ(InEndIdx_2, 6);
    EXPECT_EQ(ReadComn_2(buf, 32), 12);
    EXPECT_EQ(std::string(buf, 12), "KLMNOPQRSTUV");
    EXPECT_EQ(InBeginIdx_2, 6);
    // A short read of a wrapped run stops where asked.
    peer2->send("0123456789abc");
    ASSERT_TRUE(run_until([] { return Rcnt_2 == 35; }));
    EXPECT_EQ(ReadComn_2(buf, 11), 11);
    EXPECT_EQ(std::string(buf, 11), "0123456789a");
    EXPECT_EQ(ReadComn_2(buf, 11), 2);

    // Output with a wrapped free area goes out in order.
    ToComStr_2("0123456789");
    run_ms(2);
    ToComStr_2("abcdefghijkl");
    run_ms(3);
    EXPECT_EQ(peer2->text(), "0123456789abcdefghijkl");
}

TEST_F(Com12Test, FullInputRingDropsAndFlags) {
    SetComPortBufferSize_1(8, 64);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    peer1->send("0123456789");
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 10; }));
    EXPECT_EQ(lLostDataNo_1, 3u);  // 7 fit
    EXPECT_EQ(IsCom_1(), -7);
    EXPECT_EQ(ReadCom_1(), '0');
    EXPECT_EQ(IsCom_1(), 1);
    char buf[16];
    EXPECT_EQ(ReadComn_1(buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "123456");
    EXPECT_EQ(IsCom_1(), 0);
    // COM2 flags the lost byte without counting it.
    SetComPortBufferSize_2(4, 64);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    peer2->send("abcde");
    ASSERT_TRUE(run_until([] { return Rcnt_2 == 5; }));
    EXPECT_EQ(IsCom_2(), -7);
    EXPECT_EQ(ReadComn_2(buf, 16), 3);
    EXPECT_EQ(IsCom_2(), 0);
    // Closed with a byte unread: nothing is offered from the freed ring.
    peer2->send("z");
    ASSERT_TRUE(run_until([] { return IsCom_2() == 1; }));
    RestoreCom_2();
    EXPECT_EQ(IsCom_2(), 0);
    EXPECT_EQ(ReadCom_2(), -6);
    EXPECT_EQ(ReadComn_2(buf, 16), 0);
}

TEST_F(Com12Test, ReadComWaitsItsAttemptsForALateByte) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    Time t0 = now();
    EXPECT_EQ(ReadCom_1(), -6);
    Time waited = now() - t0;
    EXPECT_GT(waited, 10 * kMs);  // 65534 attempts of several bus accesses each
    peer1->send("Z", now() + 2 * kMs);
    EXPECT_EQ(ReadCom_1(), 'Z');
}

int g_handled[8];
int g_handled_n;
int count_handler(int b) {
    if (g_handled_n < 8) g_handled[g_handled_n++] = b & 0xFF;
    return 0;
}

TEST_F(Com12Test, ReceivedByteHandlerTakesTheBytes) {
    g_handled_n = 0;
    InstallComInputData_2(count_handler);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    peer2->send("xy");
    ASSERT_TRUE(run_until([] { return g_handled_n == 2; }));
    EXPECT_EQ(g_handled[0], 'x');
    EXPECT_EQ(g_handled[1], 'y');
    EXPECT_EQ(IsCom_2(), 0);         // the ring stays empty
    InstallComInputData_2(nullptr);  // a null handler falls back to the ring
    peer2->send("z");
    ASSERT_TRUE(run_until([] { return IsCom_2() == 1; }));
    EXPECT_EQ(ReadCom_2(), 'z');
}

// ---- receive errors

TEST_F(Com12Test, BreaksFramingErrorsAndOverruns) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    for (ScriptedPeer* p : {peer1.get(), peer2.get()}) {
        p->send("A");
        p->send_break(40);
        p->send("B");
        p->send_framing_error('C');
        p->send("D");
    }
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 4 && Rcnt_2 == 4; }));
    char buf[8];
    EXPECT_EQ(ReadComn_1(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");  // the break's byte is not stored
    EXPECT_EQ(bGetBreak_1, 1);
    EXPECT_EQ(lFrameErrorNo_1, 1u);
    EXPECT_EQ(ReadComn_2(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");
    EXPECT_EQ(bGetBreak_2, 1);
    EXPECT_EQ(LossCnt_2_2, 1u);
    EXPECT_EQ(lFrameErrorNo_2, 1u);

    // Two bytes while interrupts are off: the second overwrites the first.
    hal_disable();
    peer1->send("12");
    peer2->send("12");
    run_for(kMs);
    hal_enable();
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 5 && Rcnt_2 == 5; }));
    EXPECT_EQ(ReadCom_1(), '2');
    EXPECT_EQ(lLostDataNo_1, 1u);
    EXPECT_EQ(ReadCom_2(), '2');
    EXPECT_EQ(LossCnt_1_2, 1u);
}

// ---- the console port

TEST_F(Com12Test, RestoreGivesTheConsoleItsPortBack) {
    c->com1->connect(c->console);
    uint16_t ctl = c->com1->control(), div = c->com1->divisor();
    uint16_t ictl = c->pic->control(Irq::Serial0);
    FarPtr vec = m().vector(0x14);
    ASSERT_TRUE(c->os->console_owned_by_os());

    ASSERT_EQ(InstallCom_1(9600, 7, 1, 1), 0);
    EXPECT_FALSE(c->os->console_owned_by_os());
    EXPECT_EQ(c->com1->divisor(), 260);
    EXPECT_EQ(c->pic->control(Irq::Serial0), 0x11 & 0x0F);  // unmasked, priority 1
    // A second open keeps what the first one saved.
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    ToComStr_1("driver\r\n");
    run_ms(2);
    EXPECT_EQ(RestoreCom_1(), 0);
    EXPECT_EQ(c->com1->control(), ctl);
    EXPECT_EQ(c->com1->divisor(), div);
    EXPECT_EQ(c->pic->control(Irq::Serial0), ictl);
    EXPECT_EQ(m().vector(0x14), vec);
    EXPECT_TRUE(c->os->console_owned_by_os());

    // The console works again both ways.
    for (char ch : std::string("ok")) hal_console_putc(uint8_t(ch));
    run_ms(1);
    EXPECT_EQ(script_console(*c).output, "driver\r\nok");
    script_console(*c).type("k");
    EXPECT_EQ(hal_key_read(), 'k');
}

TEST_F(Com12Test, RestoreAfterAFailedOpenKeepsTheVector) {
    FarPtr vec = m().vector(0x14);
    uint16_t ctl = c->com1->control();
    EXPECT_EQ(InstallCom_1(1, 8, 0, 1), -13);
    EXPECT_EQ(m().vector(0x14), vec);
    EXPECT_EQ(RestoreCom_1(), 0);
    EXPECT_EQ(m().vector(0x14), vec);
    EXPECT_EQ(c->com1->control(), ctl);

    // A refused open has written the control register already; the good open after it
    // still gives back what the port was before either.
    uint16_t div = c->com1->divisor();
    EXPECT_EQ(InstallCom_1(115200, 9, 0, 1), -2);
    EXPECT_NE(c->com1->control(), ctl);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(RestoreCom_1(), 0);
    EXPECT_EQ(c->com1->control(), ctl);
    EXPECT_EQ(c->com1->divisor(), div);
    EXPECT_EQ(m().vector(0x14), vec);
}

TEST_F(Com12Test, AReopenWithoutMemoryLeavesNoIndexBeyondTheRing) {
    boot("free=20");
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    peer1->send(std::string(600, 'a'));
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 600; }));
    char buf[500];
    ASSERT_EQ(ReadComn_1(buf, 500), 500);
    // The new sizes wait for the next open, which gets the input ring but not the output one.
    SetComPortBufferSize_1(64, 32767);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), -20);
    ASSERT_FALSE(InKelmBuf_1.is_null());
    EXPECT_EQ(InBeginIdx_1, 0);
    EXPECT_EQ(InEndIdx_1, 0);
    FarPtr past = InKelmBuf_1 + 600;  // where the old write index pointed
    uint8_t before = hal_peekb(past);
    // The handler is still hooked from the first open: a byte goes into the ring.
    peer1->send("z");
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 601; }));
    EXPECT_EQ(hal_peekb(past), before);
    EXPECT_EQ(ReadCom_1(), 'z');
    EXPECT_EQ(ToCom_1('x'), -5);  // no output ring
}

TEST_F(Com12Test, Com2ServesBothDirectionsInOneHandler) {
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    EXPECT_EQ(c->pic->control(Irq::Serial1), 0x13 & 0x0F);
    EXPECT_EQ(TriggerLevel[1], 1);
    std::string text(300, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
    peer2->on_receive = [&](const ScriptedPeer::Rx& rx) { peer2->send_byte(rx.byte); };  // an echoing far end
    EXPECT_EQ(ToComBufn_2(text.data(), int(text.size())), 300);
    std::string back;
    ASSERT_TRUE(run_until([&] {
        char buf[64];
        int n = ReadComn_2(buf, 64);
        back.append(buf, size_t(n));
        return back.size() >= text.size();
    }));
    EXPECT_EQ(back, text);
    EXPECT_EQ(RestoreCom_2(), 0);
    EXPECT_EQ(c->pic->control(Irq::Serial1), 0x0F);
}

TEST_F(Com12Test, RingFullAfterAWrapHasNoFreeSpace) {
    for (int port : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "COM" << port);
        ScriptedPeer& peer = port == 1 ? *peer1 : *peer2;
        auto in_free = port == 1 ? GetInputBufFreeSize_1 : GetInputBufFreeSize_2;
        auto out_free = port == 1 ? GetTxBufferFreeSize_1 : GetTxBufferFreeSize_2;
        auto read = port == 1 ? ReadComn_1 : ReadComn_2;
        auto write = port == 1 ? ToComBufn_1 : ToComBufn_2;
        volatile uint32_t& rcnt = port == 1 ? Rcnt_1 : Rcnt_2;
        const uint16_t intctl = port == 1 ? 0xFF44 : 0xFF42;
        (port == 1 ? SetComPortBufferSize_1 : SetComPortBufferSize_2)(16, 16);
        ASSERT_EQ((port == 1 ? InstallCom_1 : InstallCom_2)(115200, 8, 0, 1), 0);
        // Ten bytes each way move the indexes of both rings to 10.
        peer.send("0123456789");
        ASSERT_TRUE(run_until([&] { return rcnt == 10; }));
        char buf[32];
        ASSERT_EQ(read(buf, 32), 10);
        ASSERT_EQ(write("0123456789", 10), 10);
        run_ms(2);
        // Then both fill across the end: the write index stops one behind the read index.
        peer.send("abcdefghijklmnopqrst");
        ASSERT_TRUE(run_until([&] { return rcnt == 30; }));
        EXPECT_EQ(in_free(), 0);
        c->pic->io_write(intctl, 0x000F, true);  // the handler held off, so the output ring keeps its bytes
        EXPECT_EQ(write("ABCDEFGHIJKLMNO", 15), 15);
        EXPECT_EQ(out_free(), 0);
        c->pic->io_write(intctl, port == 1 ? 0x0011 : 0x0013, true);
    }
}

TEST_F(Com12Test, TransmitInterruptInsideAControlRegisterChangeKeepsTheNinthBit) {
    // Mark parity: the ninth bit is made per byte through the parity-sense bit, and the frame
    // takes the control register as it is when the byte enters the shifter, so a control
    // register written back stale gives the byte waiting behind the shifter the wrong one.
    ASSERT_EQ(InstallCom_1(115200, 8, 3, 1), 0);
    bool armed = false;
    m().on_access = [&](const TraceEntry& e) {
        // The transmit interrupt, forced between the program's read of the control register and its write.
        if (armed && e.kind == 'i' && e.addr == 0xFF80 && m().interrupt_depth() == 0) m().inject_interrupt(0x14);
    };
    m().trace_io = true;
    const uint8_t bytes[] = {0x01, 0x03, 0x07, 0x0F, 0x01, 0x03, 0x07, 0x0F};  // odd and even numbers of ones
    for (uint8_t b : bytes) {
        // Each byte is queued while the one before it shifts out, the holding register empty.
        ASSERT_TRUE(run_until([] { return (hal_inw(0xFF82) & 0x0040) != 0; }));
        armed = true;
        ASSERT_EQ(ToCom_1(b), 0);
        armed = false;
    }
    m().trace_io = false;
    m().on_access = nullptr;
    run_ms(2);
    ASSERT_EQ(peer1->received.size(), sizeof bytes);
    for (size_t i = 0; i < sizeof bytes; ++i) {
        const LineFrame& f = peer1->received[i].frame;
        EXPECT_EQ(f.bits & 0xFF, bytes[i]) << "byte " << i;
        EXPECT_EQ((f.bits >> 8) & 1, 1u) << "ninth bit of byte " << i;
    }
}

}  // namespace
