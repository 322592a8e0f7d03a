// The expansion UART service routine on each kind of UART: what one
// interrupt takes and sends, line status, XON/XOFF, CTS gating, RTS mode 3,
// and the shared interrupt lines as ports open and close.
#include <string>
#include <vector>

#include "tests/serial38/rig.h"

using namespace sim;

namespace {

// One call of a service routine as the bus shows it.
struct Service {
    // The low four bits tell the interrupts apart: 0x04 received data, 0x0C character time-out,
    // 0x02 transmitter empty, 0x06 line status. The upper bits, which report the FIFO state, are
    // masked off.
    int cause;       // IIR & 0x0F
    // Reads of the data register at the UART's base address up to the next IIR read.
    int rbr_reads;   // data bytes taken
    int thr_writes;  // bytes sent
    std::vector<uint8_t> sent;
};

// Runs each test once per UART kind. A test calls open() first, then installs its ports, and calls
// watch() only where it needs to see the bus accesses of single interrupts.
class Kinds : public rig::Board, public ::testing::WithParamInterface<const char*> {
protected:
    // Gives COM3 and COM6, which share an interrupt line, the same kind of UART. For "550" the
    // description is "com3-uart=550,com6-uart=550"; more is appended after a comma.
    void open(const std::string& more = {}) {
        std::string k = GetParam();
        open_machine("com3-uart=" + k + ",com6-uart=" + k + (more.empty() ? "" : "," + more));
    }
    // The most bytes one transmit interrupt may send: the full 16-byte FIFO of the 550, 128 on the
    // other two.
    int chunk() const { return std::string(GetParam()) == "550" ? 16 : 128; }
    // The receive trigger level the tests expect. A data interrupt takes one byte fewer, so 7 on
    // the 550 and 63 on the others.
    int trigger() const { return std::string(GetParam()) == "550" ? 8 : 64; }
    // Records the services of the UART at base while interrupt handlers run.
    void watch(uint16_t base) {
        m().trace_io = true;
        // An IIR read opens a new record, and the data register accesses that follow are counted
        // on it. This relies on the service routine reading IIR before it moves data. The trace is
        // emptied on every access because the callback already has the entry, and the list would
        // otherwise grow through the whole run.
        m().on_access = [this, base](const TraceEntry& e) {
            m().trace.clear();
            // Depth 0 is foreground code, such as the install call setting up the same registers;
            // it must not count as a service.
            if (m().interrupt_depth() == 0) return;
            if (e.kind == 'i' && e.addr == base + 2u) {
                services.push_back({int(e.value & 0x0F), 0, 0, {}});
            } else if (!services.empty() && e.addr == base) {
                if (e.kind == 'i') ++services.back().rbr_reads;
                if (e.kind == 'o') {
                    ++services.back().thr_writes;
                    services.back().sent.push_back(uint8_t(e.value));
                }
            }
        };
    }
    std::vector<Service> services;
};

// The third argument names the instances, giving uart550, uart850 and uart950 in the test names.
INSTANTIATE_TEST_SUITE_P(Uart, Kinds, ::testing::Values("550", "850", "950"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string("uart") + i.param; });

// Repeats A to Z, so a lost or swapped byte shows up in a comparison. It holds no control
// characters, which keeps 0x11 and 0x13 free for XON and XOFF.
std::string pattern(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('A' + i % 26);
    return s;
}

// The byte left behind keeps the FIFO from running empty, so the time-out interrupt still comes
// when the sender stops. Without it, a message ending exactly on a trigger would raise no
// time-out, and UartTimeout_3 would stay unset.
TEST_P(Kinds, DataInterruptsLeaveOneByteForTheTimeOut) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    watch(0x10);
    std::string sent = pattern(100);
    p.send(sent);
    // An empty input ring has 1023 bytes free, so 923 free means that the 100 bytes have arrived.
    ASSERT_TRUE(run_until([&] { return GetInputBufFreeSize_3() == 1023 - 100; }, 50));
    int data_ints = 0, total = 0;
    for (const Service& s : services) {
        if (s.cause == 0x04) {
            ++data_ints;
            EXPECT_EQ(s.rbr_reads, trigger() - 1);
        }
        total += s.rbr_reads;
    }
    // On the 550, 100 / 7 gives 14 data interrupts taking 98 bytes, and the time-out brings the
    // last 2. With a trigger of 64 there is one interrupt of 63 bytes, and 37 are left for the
    // time-out.
    EXPECT_EQ(data_ints, 100 / (trigger() - 1));
    EXPECT_EQ(total, 100);
    ASSERT_FALSE(services.empty());
    EXPECT_EQ(services.back().cause, 0x0C);
    EXPECT_EQ(UartTimeout_3, 1);
    EXPECT_EQ(read_all(3), sent);
    EXPECT_EQ(uart(3).counters.overruns, 0u);
}

TEST_P(Kinds, CharacterTimeOutDeliversAShortWord) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    Time t0 = m().now();
    p.send("abc");
    Time char_time = uart(3).char_time();
    // Three characters, then four character times of silence.
    run_us(3 * 87 + 2 * 87);
    // A character of 10 bits lasts about 87 us at 115200 baud. Only two character times of silence
    // have passed here, so the three bytes still wait in the FIFO, below the trigger level.
    EXPECT_EQ(IsCom_3(), 0);
    ASSERT_TRUE(run_until([] { return IsCom_3() == 1; }, 5));
    // Three character times on the wire plus four of silence are the earliest moment the time-out
    // can deliver.
    EXPECT_GE(m().now() - t0, 7 * char_time);
    EXPECT_EQ(read_all(3), "abc");
    EXPECT_EQ(UartTimeout_3, 1);
}

TEST_P(Kinds, TransmitBurstsFillTheFifoWithoutOverflow) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    watch(0x10);
    std::string text = pattern(300);
    EXPECT_EQ(ToComBufn_3(text.data(), int(text.size())), 300);
    ASSERT_TRUE(run_until([&] { return p.received.size() == 300; }, 100));
    EXPECT_EQ(p.text(), text);
    EXPECT_EQ(uart(3).counters.tx_dropped, 0u);
    // Only transmit interrupts that sent something count; one that finds the output buffer empty
    // has no burst to measure.
    std::vector<int> bursts;
    for (const Service& s : services)
        if (s.cause == 0x02 && s.thr_writes) bursts.push_back(s.thr_writes);
    ASSERT_FALSE(bursts.empty());
    // With 300 bytes waiting, the first burst has to be a full one. Later ones may be shorter, but
    // a longer one would overflow the FIFO.
    EXPECT_EQ(bursts.front(), chunk());
    for (int b : bursts) EXPECT_LE(b, chunk());
    // Receive, line status and modem status interrupts stay enabled. The transmit bit, 0x02, is
    // off again once nothing is left to send.
    EXPECT_EQ(uart(3).ier(), 0x0D);
}

TEST_P(Kinds, LineStatusCountsOverrunsAndDropsTheBreakByte) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    int fifo = uart(3).fifo_size();
    // With interrupts held off the FIFO fills and four more characters are lost.
    hal_disable();
    p.send(pattern(fifo + 4));
    // Two character times more than were sent, so the last character has arrived before interrupts
    // come back on.
    run_us(uint64_t(fifo + 6) * 87);
    hal_enable();
    run_ms(2);
    EXPECT_EQ(uart(3).counters.overruns, 4u);
    EXPECT_EQ(lLostDataNo_3, 1u);  // one line status interrupt reported it
    // An overrun loses the newcomers, not what the FIFO already holds, so the first fifo
    // characters survive in order.
    EXPECT_EQ(read_all(3), pattern(fifo));

    p.send_break();
    p.send("x");
    run_ms(3);
    EXPECT_EQ(bGetBreak_3, 1);
    EXPECT_EQ(LsrError_3 & 0x10, 0x10);
    // A break enters the FIFO as a zero byte. The service routine notes the break and discards
    // that byte, so the reader gets only the "x".
    EXPECT_EQ(read_all(3), "x");
}

TEST_P(Kinds, ParityErrorsShowInTheLineStatusOnly) {
    open();
    // Built by hand because peer() sets nothing but the baud rate, and both ends must use even
    // parity here. The peers vector owns the object while the UART holds a plain pointer to it.
    sim::LineFormat f;
    f.parity = 'E';
    peers.push_back(std::make_unique<ScriptedPeer>(m(), f));
    uart(3).connect(peers.back().get());
    ASSERT_EQ(InstallCom_3(115200, 8, 1, 1), 0);
    peers.back()->send("ok");
    run_ms(2);
    EXPECT_EQ(LsrError_3, 0);
    // A character is reported in LSR when it reaches the top of the FIFO; this one arrives alone.
    peers.back()->send_parity_error('p');
    run_ms(2);
    EXPECT_EQ(LsrError_3 & 0x04, 0x04);
    // The character with the bad parity bit is still delivered; LsrError_3 is the only sign of the
    // error.
    EXPECT_EQ(read_all(3), "okp");
}

TEST_P(Kinds, PeerXoffHoldsOurDataUntilXon) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_3(1);
    p.send_byte(0x13);
    run_ms(2);
    EXPECT_EQ(ReceiveXoff_3, 1);
    // The call succeeds because the text goes into the output buffer. XOFF holds back the sending,
    // not the queueing.
    EXPECT_EQ(ToComStr_3("hello"), 5);
    run_ms(5);
    EXPECT_TRUE(p.received.empty());
    // The transmit interrupt is off while the data is held. Otherwise the empty transmitter would
    // keep interrupting with nothing it may send.
    EXPECT_EQ(uart(3).ier(), 0x0D);
    p.send_byte(0x11);
    ASSERT_TRUE(run_until([&] { return p.text() == "hello"; }, 10));
    EXPECT_EQ(ReceiveXoff_3, 0);
    EXPECT_EQ(IsCom_3(), 0);  // neither flow byte reaches the ring
}

TEST_P(Kinds, WeSendXoffAtAQuarterAndXonAtAHalf) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_3(1);
    int held_at = -1;
    p.on_receive = [&](const ScriptedPeer::Rx& rx) {
        // Notes how full the ring was when the XOFF reached the peer.
        if (rx.byte == 0x13) held_at = 1023 - GetInputBufFreeSize_3();
    };
    p.send(std::string(800, 'a'));
    ASSERT_TRUE(run_until([&] { return GetInputBufFreeSize_3() == 223; }, 200));
    run_ms(2);
    // The ring stays below a quarter free after the first XOFF, yet no second one is sent.
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0].byte, 0x13);
    EXPECT_GE(held_at, 768);  // fewer than 256 bytes were free
    EXPECT_EQ(SendXoff_3, 1);
    char buf[600];
    // 800 - 280 leaves 520 bytes in the ring, so 503 are free. Reading 20 more makes 523, which
    // passes 512 and releases the XON. The gap between the two limits keeps the flow bytes from
    // alternating around one fill level.
    EXPECT_EQ(ReadComn_3(buf, 280), 280);  // 503 free: not yet above 512
    run_ms(2);
    EXPECT_EQ(p.received.size(), 1u);
    EXPECT_EQ(ReadComn_3(buf, 20), 20);
    run_ms(2);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[1].byte, 0x11);
    EXPECT_EQ(SendXoff_3, 0);
}

TEST_P(Kinds, OurXoffAndTheDataAfterItFitOneBurst) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_3(1);
    watch(0x10);
    std::string text = pattern(1000);
    ASSERT_EQ(ToComBufn_3(text.data(), int(text.size())), 1000);
    // The peer fills our input ring while we send: the XOFF joins a burst of data.
    p.send(std::string(800, 'a'));
    // The 1000 data bytes and one XOFF. Nobody reads the input ring, so no XON follows.
    ASSERT_TRUE(run_until([&] { return p.received.size() == 1001; }, 200));
    int xoff_bursts = 0;
    for (const Service& s : services) {
        // The data is letters only, so a burst that starts with 0x13 starts with the XOFF.
        if (s.cause != 0x02 || s.sent.empty() || s.sent[0] != 0x13) continue;
        ++xoff_bursts;
        // Data follows the XOFF in the same burst, and the flow byte counts towards the FIFO's
        // room: with a full chunk of data behind it, one byte would be dropped.
        EXPECT_GT(s.thr_writes, 1);
        EXPECT_LE(s.thr_writes, chunk());
    }
    EXPECT_EQ(xoff_bursts, 1);
    EXPECT_EQ(uart(3).counters.tx_dropped, 0u);
    std::string got = p.text();
    size_t at = got.find('\x13');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(got.erase(at, 1), text);
    RestoreCom_3();
}

TEST_P(Kinds, CtsModeOneHoldsDataUntilCtsComes) {
    open();
    auto& p3 = peer(3);
    auto& p6 = peer(6);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_6(115200, 8, 0, 1), 0);
    SetCtsControlMode_3(1);
    EXPECT_EQ(CurCTS_3, 0);
    ToComStr_3("held");
    ToComStr_6("free");  // COM6 has no CTS gating
    run_ms(5);
    EXPECT_TRUE(p3.received.empty());
    EXPECT_EQ(p6.text(), "free");
    p3.set_cts(true);
    ASSERT_TRUE(run_until([&] { return p3.text() == "held"; }, 10));
    // The value is the CTS bit of the modem status register, 0x10, not 1.
    EXPECT_EQ(CurCTS_3, 16);
    EXPECT_EQ(bCtsChanged_3, 1);
    EXPECT_EQ(bMsrChanged_3, 1);
}

TEST_P(Kinds, RtsModeThreeFollowsTheInputRing) {
    open();
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetRtsControlMode_3(3);
    EXPECT_TRUE(p.rts());
    p.send(std::string(800, 'r'));
    ASSERT_TRUE(run_until([&] { return GetInputBufFreeSize_3() == 223; }, 200));
    // RTS uses the same limits as XON/XOFF: it drops below 256 free bytes and returns above 512.
    EXPECT_FALSE(p.rts());
    EXPECT_EQ(CurRTS_3, 0);
    char buf[600];
    ReadComn_3(buf, 280);
    EXPECT_FALSE(p.rts());  // 503 free: not above 512 yet
    ReadComn_3(buf, 20);
    EXPECT_TRUE(p.rts());
    EXPECT_EQ(CurRTS_3, 1);
}

// ---- shared lines ----

class Lines : public rig::Board {};

// The two ports of a pair share one handler. The first open hooks it, and only the last close may
// put the old vector back, whichever port that is. The last sequence also closes a port that was
// never opened, which must succeed and change nothing.
TEST_F(Lines, PairHandlerHookedWhileEitherPortIsOpen) {
    struct Pair {
        int low, high;
        uint8_t vector;
        uint16_t ctrl;
    } pairs[] = {{3, 6, 0x0C, 0xFF38}, {4, 7, 0x0D, 0xFF3A}, {5, 8, 0x10, 0xFF40}};
    // Steps: +n opens, -n closes; after each, whether the pair's handler is hooked.
    const std::vector<std::vector<int>> sequences = {
        {+1, +2, -1, -2}, {+1, +2, -2, -1}, {+2, +1, -1, -2}, {+2, -2}, {-1, +1, -1}};
    for (const Pair& pr : pairs) {
        for (const auto& seq : sequences) {
            SCOPED_TRACE(testing::Message() << "COM" << pr.low << "/COM" << pr.high);
            // A fresh machine and library for each sequence, so the values saved next are those
            // from before any install.
            open_machine("");
            // Each interrupt vector takes four bytes from address 0, so vector 0x0C lies at 0x30.
            uint32_t os_vector = hal_peekd(MK_FP(0, uint16_t(pr.vector * 4)));
            uint16_t os_ctrl = hal_inw(pr.ctrl);
            bool open[2] = {false, false};
            for (int step : seq) {
                int which = (step > 0 ? step : -step) - 1;
                int port = which ? pr.high : pr.low;
                int partner = which ? pr.low : pr.high;
                if (step > 0) {
                    // The closed partner's IER is cleared when the handler gets hooked.
                    if (!open[1 - which]) hal_outb(uint16_t(rig::base_of(partner) + 1), 0x05);
                    ASSERT_EQ(InstallCom(port, 115200, 8, 0, 1), 0);
                    if (!open[1 - which]) {
                        EXPECT_EQ(uart(partner).ier(), 0);
                    }
                } else {
                    EXPECT_EQ(RestoreCom(port), 0);
                }
                open[which] = step > 0;
                bool hooked = open[0] || open[1];
                uint32_t vec = hal_peekd(MK_FP(0, uint16_t(pr.vector * 4)));
                if (hooked) {
                    EXPECT_NE(vec, os_vector);
                    EXPECT_EQ(hal_inw(pr.ctrl) & 0x1F, 0x15);
                    // The pair's old vector is kept in the entry of its lower port, also when the
                    // higher one opens first.
                    EXPECT_FALSE(UartPort[pr.low - 3].OldVect.is_null());
                } else {
                    EXPECT_EQ(vec, os_vector);
                    EXPECT_EQ(hal_inw(pr.ctrl), os_ctrl);
                    EXPECT_TRUE(UartPort[pr.low - 3].OldVect.is_null());
                }
            }
            for (int i = 0; i < 2; ++i)
                if (open[i]) RestoreCom(i ? pr.high : pr.low);
        }
    }
}

TEST_F(Lines, BothPortsOfALineTalkAtOnce) {
    open_machine("com3=cross:6,com4=loopback,com7=loopback,com3-uart=950,com6-uart=550");
    for (int n : {3, 4, 6, 7}) ASSERT_EQ(InstallCom(n, 115200, 8, 0, 1), 0);
    std::string a = pattern(500), b = std::string(500, 'z');
    ToComBufn_3(a.data(), int(a.size()));
    ToComBufn_6(b.data(), int(b.size()));
    ToComBufn_4(a.data(), int(a.size()));
    ToComBufn_7(b.data(), int(b.size()));
    std::string got[4];
    ASSERT_TRUE(run_until(
        [&] {
            // The condition also does the reading: each check drains the four ports, so the data
            // is collected as it comes in.
            got[0] += read_all(3);
            got[1] += read_all(6);
            got[2] += read_all(4);
            got[3] += read_all(7);
            return got[0].size() == 500 && got[1].size() == 500 && got[2].size() == 500 && got[3].size() == 500;
        },
        200));
    // COM3 and COM6 are cross-wired, so each gets what the other sent. COM4 and COM7 get their own
    // data back.
    EXPECT_EQ(got[0], b);
    EXPECT_EQ(got[1], a);
    EXPECT_EQ(got[2], a);
    EXPECT_EQ(got[3], b);
    for (int n : {3, 4, 6, 7}) EXPECT_EQ(uart(n).counters.overruns, 0u);
    for (int n : {3, 4, 6, 7}) RestoreCom(n);
}

}  // namespace
