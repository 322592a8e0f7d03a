// The processor serial port and DMA models on their own, through their
// registers, as the data sheet has them: holding and shift register, parity
// and break flags, status clearing, interrupt requests, DMA channel control.
#include <gtest/gtest.h>

#include "hal/hal.h"
#include "sim/host/controller.h"
#include "sim/processor/dma.h"
#include "sim/processor/pic.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/scripted_peer.h"
#include "tests/support/machine_run.h"

using namespace sim;

namespace {

constexpr uint16_t kCtl = 0xFF10, kSt = 0xFF12, kTx = 0xFF14, kRx = 0xFF16, kDiv = 0xFF18;

class PortModel : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller();
        peer = std::make_unique<ScriptedPeer>(c->m());
        c->com2->connect(peer.get());
        hal_outw(kDiv, 22);  // 115200 at 40 MHz (113636 exactly)
    }
    void run_us(int us) { kelm_test::run_for(Time(us) * kUs); }
    std::unique_ptr<Controller> c;
    std::unique_ptr<ScriptedPeer> peer;
};

TEST_F(PortModel, HoldingAndShiftRegister) {
    hal_outw(kCtl, 0x0061);
    EXPECT_TRUE(hal_inw(kSt) & 0x0040);
    hal_outw(kTx, 'a');
    EXPECT_TRUE(hal_inw(kSt) & 0x0040);  // moved on into the shift register
    hal_outw(kTx, 'b');
    EXPECT_FALSE(hal_inw(kSt) & 0x0040);  // waits in the holding register
    run_us(95);                           // one frame: 10 bits of 8.8 us
    EXPECT_TRUE(hal_inw(kSt) & 0x0040);
    run_us(100);
    EXPECT_EQ(peer->text(), "ab");
    // Transmitter off: a written byte stays until it is switched on.
    hal_outw(kCtl, 0x0021);
    hal_outw(kTx, 'c');
    run_us(200);
    EXPECT_EQ(peer->text(), "ab");
    hal_outw(kCtl, 0x0061);
    run_us(200);
    EXPECT_EQ(peer->text(), "abc");
}

TEST_F(PortModel, ParityFramingAndBreakFlags) {
    peer->format = LineFormat{113636, 7, 'E', 1};
    hal_outw(kCtl, 0x0039);  // mode 1, even parity, receiver on
    peer->send_byte('C');
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x00B8, 0x0080);
    EXPECT_EQ(hal_inw(kRx), 0xC3);  // the parity bit arrives in bit 7
    peer->send_parity_error('C');
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x0088, 0x0088);
    hal_inw(kRx);
    hal_outw(kSt, uint16_t(hal_inw(kSt) & 0xF9C7));
    EXPECT_EQ(hal_inw(kSt) & 0x0638, 0);
    peer->send_framing_error('A');
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x0020, 0x0020);
    hal_outw(kSt, 0);
    hal_inw(kRx);
    peer->send_break(12);  // shorter than two frames
    run_us(300);
    EXPECT_EQ(hal_inw(kSt) & 0x0680, 0x0280);
    EXPECT_EQ(hal_inw(kRx), 0);
    hal_outw(kSt, 0);
    peer->send_break(40);
    run_us(600);
    EXPECT_EQ(hal_inw(kSt) & 0x0600, 0x0600);
    // A second byte before the first is read: overrun.
    hal_outw(kSt, 0);
    hal_inw(kRx);
    peer->send("xy");
    run_us(300);
    EXPECT_EQ(hal_inw(kSt) & 0x0090, 0x0090);
}

TEST_F(PortModel, NinthBitAndSevenBitReception) {
    // Mode 3 with even parity: the ninth bit is the parity bit and arrives in bit 8.
    peer->format = LineFormat{113636, 8, 'E', 1};
    hal_outw(kCtl, 0x003B);
    peer->send_byte(0x43);  // three ones: parity bit 1
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x00B8, 0x0080);
    EXPECT_EQ(hal_inw(kRx), 0x0143);
    peer->send_parity_error(0x41);
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x0088, 0x0088);
    EXPECT_EQ(hal_inw(kRx), 0x0141);
    hal_outw(kSt, 0);
    // Odd parity: two ones take a parity bit of 1, and the even sender's 0 is wrong.
    hal_outw(kCtl, 0x002B);
    peer->format = LineFormat{113636, 8, 'O', 1};
    peer->send_byte(0x41);
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x0088, 0x0080);
    EXPECT_EQ(hal_inw(kRx), 0x0141);
    peer->format = LineFormat{113636, 8, 'E', 1};
    peer->send_byte(0x41);
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x0088, 0x0088);
    EXPECT_EQ(hal_inw(kRx), 0x0041);
    hal_outw(kSt, 0);
    // Mode 4: seven data bits, then the stop bit.
    hal_outw(kCtl, 0x0024);
    peer->format = LineFormat{113636, 7, 'N', 1};
    peer->send_byte(0x7F);
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x00B8, 0x0080);
    EXPECT_EQ(hal_inw(kRx), 0x7F);
    // An 8-bit frame read as 7 bits: its bit 7 (here 0) falls on the stop bit.
    peer->format = LineFormat{113636, 8, 'N', 1};
    peer->send_byte(0x05);
    run_us(200);
    EXPECT_EQ(hal_inw(kSt) & 0x00A0, 0x00A0);
    EXPECT_EQ(hal_inw(kRx), 0x05);
}

TEST_F(PortModel, InterruptRequests) {
    hal_outw(kCtl, 0x00A1);  // receive interrupt on
    EXPECT_FALSE(hal_inw(0xFF2E) & 0x0200);
    peer->send("r");
    run_us(200);
    EXPECT_TRUE(hal_inw(0xFF2E) & 0x0200);  // request register, COM2's bit
    hal_inw(kRx);
    EXPECT_FALSE(hal_inw(0xFF2E) & 0x0200);
    hal_outw(kCtl, 0x0161);  // transmit interrupt: requested while the holding register is empty
    EXPECT_TRUE(hal_inw(0xFF2E) & 0x0200);
    hal_outw(kCtl, 0x1021);  // status interrupt on errors
    EXPECT_FALSE(hal_inw(0xFF2E) & 0x0200);
    peer->send_framing_error('z');
    run_us(200);
    EXPECT_TRUE(hal_inw(0xFF2E) & 0x0200);
}

bool g_tc;
void tc_isr() {
    g_tc = true;
    hal_outw(0xFF22, 0x0A);
}

TEST_F(PortModel, DmaChannelControlAndTerminalCount) {
    for (int i = 0; i < 4; ++i) hal_pokeb(FarPtr(0x3000, uint16_t(i)), uint8_t(0x10 + i));
    g_tc = false;
    hal_poked(FarPtr(0, 0x0A * 4), hal_isr_address(tc_isr).raw());
    hal_outw(0xFF34, 0);
    hal_outw(0xFFC2, 0x0003);  // source 30000, memory, incremented
    hal_outw(0xFFC0, 0x0000);
    hal_outw(0xFFC6, 0x0004);  // destination 40000
    hal_outw(0xFFC4, 0x0010);
    hal_outw(0xFFC8, 4);
    hal_outw(0xFFCA, 0xB702 & ~0x0002);  // start bit without the change bit: not taken
    run_us(10);
    EXPECT_EQ(hal_inw(0xFFC8), 4);
    hal_outw(0xFFCA, 0xB706);  // unsynchronised, terminal count, interrupt, start
    run_us(10);
    EXPECT_EQ(hal_inw(0xFFC8), 0);
    EXPECT_FALSE(hal_inw(0xFFCA) & 0x0002);  // stopped at terminal count
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hal_peekb(FarPtr(0x4001, uint16_t(i))), 0x10 + i);
    EXPECT_EQ(hal_peekb(FarPtr(0x4001, 4)), 0);
    EXPECT_EQ(hal_inw(0xFFC4), 0x0014);
    EXPECT_TRUE(g_tc);
}

}  // namespace
