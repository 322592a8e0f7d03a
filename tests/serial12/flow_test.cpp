// COM1's flow control on the line: XON/XOFF both ways with the thresholds at a
// quarter and a half of the input ring, CTS mode 1, the hardware RTS/CTS mode
// and the interplay of the two mode setters.
#include <gtest/gtest.h>

#include <string>

#include "lib/core/pio.h"
#include "sim/processor/pio.h"
#include "tests/serial12/fixture.h"

using namespace sim;
using namespace serial12;

namespace {

class FlowTest : public Com12Fixture {
protected:
    size_t count_of(uint8_t b) const {
        size_t n = 0;
        for (const auto& r : peer1->received) n += r.byte == b;
        return n;
    }
    bool rts_pin_active() { return !c->pio->level(20); }
};

TEST_F(FlowTest, PeerXoffHoldsOurOutputUntilXon) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_1(1);
    peer1->send("\x13");
    ASSERT_TRUE(run_until([] { return ReceiveXoff_1 == 1; }));
    EXPECT_EQ(ToComStr_1("held"), 4);
    run_ms(3);
    EXPECT_TRUE(peer1->received.empty());
    EXPECT_EQ(GetTxBufferFreeSize_1(), 1023 - 4);  // the bytes wait in the ring
    peer1->send("\x11");
    ASSERT_TRUE(run_until([&] { return peer1->received.size() == 4; }));
    EXPECT_EQ(peer1->text(), "held");
    EXPECT_EQ(IsCom_1(), 0);  // neither flow byte was stored

    // With XON/XOFF off the two are data.
    SetXonXoffControlMode_1(0);
    peer1->send("\x13\x11");
    ASSERT_TRUE(run_until([] { return IsCom_1() == 1 && InEndIdx_1 == 2; }));
    EXPECT_EQ(ReadCom_1(), 0x13);
    EXPECT_EQ(ReadCom_1(), 0x11);
}

TEST_F(FlowTest, WeSendXoffAtAQuarterFreeAndXonAboveHalf) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_1(1);
    std::string data(800, 'd');
    Time t0 = now();
    peer1->send(data);
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 800; }, 5 * kSec));
    run_ms(1);
    // After the 768th byte only 255 are free, below 256: exactly one XOFF, sent then.
    ASSERT_EQ(count_of(0x13), 1u);
    EXPECT_EQ(SendXoff_1, 1);
    Time xoff_at = peer1->received.front().at;
    Time frame = 10 * kSec / 115200;
    Time byte768_end = t0 + frame * 768;  // the peer's bytes went back to back
    EXPECT_GT(xoff_at, byte768_end - frame);
    EXPECT_LT(xoff_at, byte768_end + 3 * frame);

    // Reading: no XON while 512 or fewer are free.
    int read = 0;
    while (GetInputBufFreeSize_1() < 512) {
        ASSERT_EQ(ReadCom_1(), 'd');
        ++read;
    }
    EXPECT_EQ(GetInputBufFreeSize_1(), 512);
    run_ms(1);
    EXPECT_EQ(count_of(0x11), 0u);
    ASSERT_EQ(ReadCom_1(), 'd');
    run_ms(1);
    EXPECT_EQ(count_of(0x11), 1u);
    EXPECT_EQ(SendXoff_1, 0);
    EXPECT_EQ(read + 1, 800 - 510);
}

TEST_F(FlowTest, XoffGoesOutAtTheThresholdByteAndNoXonAtExactlyHalfFree) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_1(1);
    peer1->send(std::string(767, 'd'));
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 767; }, 5 * kSec));
    run_ms(1);
    EXPECT_EQ(GetInputBufFreeSize_1(), 256);
    EXPECT_EQ(count_of(0x13), 0u) << "256 free is not below a quarter";
    peer1->send("d");
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 768; }));
    run_ms(1);
    EXPECT_EQ(count_of(0x13), 1u) << "255 free is";

    while (GetInputBufFreeSize_1() < 512) ASSERT_EQ(ReadCom_1(), 'd');
    // Our own output runs the transmitter interrupt at exactly half free.
    EXPECT_EQ(ToComStr_1("out"), 3);
    run_ms(1);
    EXPECT_EQ(peer1->text(), "\x13out");
    EXPECT_EQ(SendXoff_1, 1);
    ASSERT_EQ(ReadCom_1(), 'd');
    run_ms(1);
    EXPECT_EQ(peer1->text(), "\x13out\x11") << "513 free lets the peer go";
}

TEST_F(FlowTest, ResizingAnOpenPortDoesNotHoldThePeerForGood) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_1(1);
    SetComPortBufferSize_1(4096, 4096);  // for the next open; the 1024-byte ring stays in use
    peer1->send("hello");
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 5; }));
    run_ms(1);
    EXPECT_EQ(count_of(0x13), 0u);  // five bytes leave far more than a quarter free
    char buf[1024];
    EXPECT_EQ(ReadComn_1(buf, 1024), 5);
    peer1->send(std::string(800, 'a'));
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 805; }, 5 * kSec));
    run_ms(1);
    EXPECT_EQ(count_of(0x13), 1u);
    EXPECT_EQ(ReadComn_1(buf, 1024), 800);
    run_ms(1);
    EXPECT_EQ(count_of(0x11), 1u);  // the peer is let go again
    RestoreCom_1();
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetInputBufFreeSize_1(), 4095);
    EXPECT_EQ(SizeToXoff_1, 1024);
    EXPECT_EQ(SizeToXon_1, 2048);
}

TEST_F(FlowTest, BlockReadReleasesThePeerToo) {
    SetComPortBufferSize_1(64, 64);  // thresholds 16 and 32
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_1(1);
    peer1->send(std::string(50, 'q'));
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 50; }));
    run_ms(1);
    EXPECT_EQ(count_of(0x13), 1u);  // 48 stored left 15 free
    char buf[64];
    EXPECT_EQ(ReadComn_1(buf, 10), 10);
    run_ms(1);
    EXPECT_EQ(count_of(0x11), 0u);  // 23 free
    EXPECT_EQ(ReadComn_1(buf, 64), 40);
    run_ms(1);
    EXPECT_EQ(count_of(0x11), 1u);
}

TEST_F(FlowTest, CtsModeOneHoldsAndResumes) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(CurCTS_1, 1);
    SetCtsControlMode_1(1);
    EXPECT_EQ(GetCtsControlMode_1(), 1);
    EXPECT_EQ(GetCtsStatus_1(), 2);
    std::string text = "The quick brown fox jumps over the lazy dog";
    ToComStr_1(text.c_str());
    run_ms(0.5);  // a few bytes out
    peer1->set_cts(false);
    EXPECT_EQ(GetCtsStatus_1(), 0);
    run_ms(5);
    size_t got = peer1->received.size();
    EXPECT_GT(got, 2u);
    EXPECT_LT(got, text.size());
    EXPECT_EQ(bTxRunning_1, 0);
    CheckCtsStatus_1();
    EXPECT_EQ(CurCTS_1, 0);
    EXPECT_EQ(bCtsChanged_1, 1);

    // CTS back: nothing moves until the program looks at it.
    peer1->set_cts(true);
    run_ms(3);
    EXPECT_EQ(peer1->received.size(), got);
    bCtsChanged_1 = 0;
    CheckCtsStatus_1();
    EXPECT_EQ(CurCTS_1, 1);
    EXPECT_EQ(bCtsChanged_1, 1);
    EXPECT_EQ(bTxRunning_1, 1);
    run_ms(5);
    EXPECT_EQ(peer1->text(), text);

    // Or until it queues another byte.
    peer1->received.clear();
    peer1->set_cts(false);
    ToComStr_1("ab");
    run_ms(2);
    EXPECT_EQ(bTxRunning_1, 0);
    size_t before = peer1->received.size();
    peer1->set_cts(true);
    ToCom_1('c');
    run_ms(2);
    EXPECT_LT(before, 3u);
    EXPECT_EQ(peer1->text(), "abc");
}

TEST_F(FlowTest, ModeSettersInterplay) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(CurRTS_1, 1);
    EXPECT_TRUE(rts_pin_active());
    EXPECT_EQ(c->pio->function(20), PinFunction::Output);
    EXPECT_EQ(c->pio->function(21), PinFunction::Peripheral);

    SetRtsControlMode_1(3);
    EXPECT_EQ(GetRtsControlMode_1(), 2);
    EXPECT_EQ(GetCtsControlMode_1(), 2);
    EXPECT_TRUE(c->com1->control() & 0x0200);
    EXPECT_EQ(c->pio->function(20), PinFunction::Peripheral);
    uint16_t latch = uint16_t(c->pio->data_latch() >> 16);
    SetRtsInactive_1();  // the hardware has RTS now
    EXPECT_EQ(CurRTS_1, 1);
    EXPECT_EQ(uint16_t(c->pio->data_latch() >> 16), latch);

    SetRtsControlMode_1(0);
    EXPECT_EQ(GetRtsControlMode_1(), 0);
    EXPECT_EQ(GetCtsControlMode_1(), 0);
    EXPECT_FALSE(c->com1->control() & 0x0200);
    EXPECT_EQ(c->pio->function(20), PinFunction::Output);

    SetCtsControlMode_1(2);
    SetCtsControlMode_1(1);
    EXPECT_EQ(GetCtsControlMode_1(), 1);
    EXPECT_EQ(GetRtsControlMode_1(), 1);
    SetCtsControlMode_1(7);  // ignored
    SetRtsControlMode_1(-1);
    EXPECT_EQ(GetCtsControlMode_1(), 1);
    EXPECT_EQ(GetRtsControlMode_1(), 1);
    SetRtsInactive_1();
    EXPECT_EQ(CurRTS_1, 0);
    EXPECT_FALSE(rts_pin_active());
    EXPECT_FALSE(peer1->rts());
    SetRtsActive_1();
    EXPECT_TRUE(peer1->rts());
}

TEST_F(FlowTest, HardwareFlowControlOnTheLine) {
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    SetCtsControlMode_1(2);
    // CTS off: the port itself holds the next frame; CTS on: it goes without help.
    peer1->set_cts(false);
    ToComStr_1("HW");
    run_ms(3);
    EXPECT_TRUE(peer1->received.empty());
    EXPECT_EQ(bTxRunning_1, 1);
    peer1->set_cts(true);
    run_ms(1);
    EXPECT_EQ(peer1->text(), "HW");

    // RTS drops while the receive register holds a byte nobody has read.
    peer1->honour_rts = true;
    uint16_t f = hal_save_disable();
    peer1->send("xyz");
    run_for(2 * kMs);
    EXPECT_FALSE(peer1->rts());
    EXPECT_EQ(lLostDataNo_1, 0u);
    hal_restore(f);
    ASSERT_TRUE(run_until([] { return Rcnt_1 == 3; }));
    EXPECT_TRUE(peer1->rts());
    EXPECT_EQ(lLostDataNo_1, 0u);  // the peer waited: no overrun
    char buf[4];
    EXPECT_EQ(ReadComn_1(buf, 4), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(FlowTest, ModemCallsWorkOnAClosedPort) {
    // As the power-save program uses them: no InstallCom_1.
    EXPECT_EQ(GetCtsStatus_1(), 2);
    EXPECT_EQ(bRtsCtsPinsSet_1, 1);
    peer1->set_cts(false);
    EXPECT_EQ(GetCtsStatus_1(), 0);
    SetRtsInactive_1();
    EXPECT_FALSE(peer1->rts());
    SetRtsActive_1();
    EXPECT_TRUE(peer1->rts());
    EXPECT_EQ(c->com1->control(), 0x0061);  // the console's port is untouched
}

TEST_F(FlowTest, LoopbackPlugTiesRtsToCts) {
    LoopbackEnd plug;
    c->com1->connect(&plug);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetCtsStatus_1(), 2);
    SetRtsInactive_1();
    EXPECT_EQ(GetCtsStatus_1(), 0);
    SetRtsActive_1();
    EXPECT_EQ(GetCtsStatus_1(), 2);
    ToComStr_1("loop");
    char buf[8];
    std::string got;
    ASSERT_TRUE(run_until([&] {
        int n = ReadComn_1(buf, 8);
        got.append(buf, size_t(n));
        return got.size() == 4;
    }));
    EXPECT_EQ(got, "loop");
}

}  // namespace
