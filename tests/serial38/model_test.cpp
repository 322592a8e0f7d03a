// The UART models on their own, driven through their registers as a data
// sheet describes them: interrupt priorities and what clears each cause,
// the enhanced registers of the 16C850 and OX16C950, RS-485 on the bus.
#include <string>

#include "sim/chips/ox16c950.h"
#include "sim/chips/uart16850.h"
#include "sim/wiring/uart_fixtures.h"
#include "tests/serial38/rig.h"

using namespace sim;

namespace {

class Model : public rig::Board {
protected:
    // 115200 8N1, FIFOs on with trigger 8 (on the 550 register set).
    void setup(uint16_t b) {
        hal_outb(uint16_t(b + 3), 0x80);
        hal_outw(b, 8);
        hal_outb(uint16_t(b + 3), 0x03);
        hal_outb(uint16_t(b + 2), 0x87);
    }
    uint8_t iir(uint16_t b) { return hal_inb(uint16_t(b + 2)) & 0x0F; }
};

TEST_F(Model, InterruptCausesInPriorityOrderAndWhatClearsThem) {
    open_machine("");
    auto& p = peer(3);
    setup(0x10);
    EXPECT_EQ(hal_inb(0x12), 0xC1);  // FIFOs on, nothing pending
    // Nine characters (above the trigger) with one overrun-free framing error at the top.
    p.send_framing_error('!');
    p.send("12345678");
    run_us(9 * 87 + 10);
    p.set_cts(true);
    hal_outb(0x11, 0x0F);
    EXPECT_TRUE(uart(3).irq_out());
    EXPECT_EQ(iir(0x10), 0x06);             // line status first
    EXPECT_EQ(hal_inb(0x15) & 0x09, 0x09);  // LSR read: data ready, framing error
    EXPECT_EQ(iir(0x10), 0x04);             // then received data at the trigger
    EXPECT_EQ(hal_inb(0x10), '!');
    EXPECT_EQ(hal_inb(0x10), '1');
    EXPECT_EQ(iir(0x10), 0x02);  // below the trigger: the transmitter is next
    EXPECT_EQ(iir(0x10), 0x00);  // reading IIR cleared it: the modem status change
    EXPECT_EQ(hal_inb(0x16) & 0x11, 0x11);
    EXPECT_EQ(iir(0x10), 0x01);
    // Four character times later the rest is reported by the time-out.
    run_us(4 * 87 + 10);
    EXPECT_EQ(iir(0x10), 0x0C);
    std::string rest;
    while (hal_inb(0x15) & 1) rest += char(hal_inb(0x10));
    EXPECT_EQ(rest, "2345678");
    EXPECT_EQ(iir(0x10), 0x01);
    EXPECT_FALSE(uart(3).irq_out());
}

TEST_F(Model, FifoErrorBitLastsWhileAnErroredCharacterIsInTheFifo) {
    open_machine("");
    auto& p = peer(3);
    setup(0x10);
    // Enough characters first that the FIFO's storage has gone round.
    for (int i = 0; i < 10; ++i) {
        p.send("0123456789abcdef");
        run_us(16 * 87 + 10);
        for (int k = 0; k < 16; ++k) hal_inb(0x10);
    }
    EXPECT_EQ(hal_inb(0x15) & 0x89, 0x00);
    p.send("ab");
    p.send_framing_error('!');
    p.send("cd");
    run_us(5 * 87 + 10);
    EXPECT_EQ(hal_inb(0x15) & 0x89, 0x81);  // an error in the FIFO, not yet at the top
    hal_inb(0x10);
    hal_inb(0x10);
    EXPECT_EQ(hal_inb(0x15) & 0x89, 0x89);  // at the top
    hal_inb(0x10);
    EXPECT_EQ(hal_inb(0x15) & 0x89, 0x01);  // read out: the rest is clean
    // Clearing the receive FIFO takes its errors with it.
    p.send_framing_error('?');
    run_us(87 + 10);
    hal_outb(0x12, 0x83);
    p.send("x");
    run_us(87 + 10);
    EXPECT_EQ(hal_inb(0x15) & 0x89, 0x01);
}

TEST_F(Model, TransmitterEmptyRaisedAgainByIerWrite) {
    open_machine("");
    setup(0x10);
    hal_outb(0x11, 0x02);
    EXPECT_EQ(iir(0x10), 0x02);
    EXPECT_EQ(iir(0x10), 0x01);
    hal_outb(0x11, 0x02);  // written again while the FIFO is empty
    EXPECT_EQ(iir(0x10), 0x02);
    hal_outb(0x11, 0x00);
    hal_outb(0x10, 'a');  // a THR write clears it; the byte moving on raises it again
    hal_outb(0x11, 0x02);
    EXPECT_EQ(iir(0x10), 0x02);
    for (int i = 0; i < 16; ++i) hal_outb(0x10, 'b');
    EXPECT_EQ(iir(0x10), 0x01);
    EXPECT_EQ(uart(3).tx_level(), 16);
    hal_outb(0x10, 'c');  // a 17th byte finds the FIFO full
    EXPECT_EQ(uart(3).counters.tx_dropped, 1u);
}

TEST_F(Model, SixteenC850RegistersBehindLcrBF) {
    open_machine("com3-uart=850");
    auto& u = static_cast<Uart16850&>(uart(3));
    hal_outb(0x13, 0x80);
    hal_outw(0x10, 0);
    EXPECT_EQ(hal_inb(0x11), 0x10);  // device identification with a zero divisor
    hal_outw(0x10, 0x0102);
    EXPECT_EQ(hal_inw(0x10), 0x0102);
    hal_outb(0x13, 0xBF);
    hal_outb(0x11, 0x78);  // FCTR: table D, FIFO count in SPR
    hal_outb(0x10, 20);    // TRG: receive trigger 20
    hal_outb(0x12, 0xC0);  // EFR: automatic RTS and CTS
    EXPECT_EQ(hal_inb(0x11), 0x78);
    hal_outb(0x13, 0x03);
    EXPECT_EQ(u.divisor(), 0x0102);
    hal_outb(0x12, 0x01);
    EXPECT_EQ(u.rx_trigger(), 20);
    EXPECT_EQ(u.fifo_size(), 128);
    EXPECT_EQ(u.efr(), 0xC0);
    hal_outb(0x17, 0x55);
    EXPECT_EQ(hal_inb(0x17), 0);  // SPR reads the receive FIFO count
}

TEST_F(Model, Ox16c950LevelsAndIndexedRegisters) {
    open_machine("com3-uart=950");
    auto& p = peer(3);
    setup(0x10);
    EXPECT_EQ(uart(3).fifo_size(), 16);  // 550 mode until enhanced mode is on
    hal_outb(0x13, 0xBF);
    hal_outb(0x12, 0x10);
    hal_outb(0x13, 0x03);
    EXPECT_EQ(uart(3).fifo_size(), 128);
    EXPECT_EQ(uart(3).rx_trigger(), 112);  // 650-mode table
    hal_outb(0x17, 0);
    hal_outb(0x15, 0x20);  // ACR: 950 trigger levels
    hal_outb(0x17, 5);
    hal_outb(0x15, 40);  // RTL
    EXPECT_EQ(uart(3).rx_trigger(), 40);
    p.send("abcdef");
    run_us(6 * 87 + 10);
    hal_outb(0x17, 0);
    hal_outb(0x15, 0xA0);         // ACR bit 7: levels readable
    EXPECT_EQ(hal_inb(0x13), 6);  // RFL
    EXPECT_EQ(hal_inb(0x14), 0);  // TFL
    hal_outb(0x15, 0x60);         // ACR bit 6: indexed registers readable
    hal_outb(0x17, 9);
    EXPECT_EQ(hal_inb(0x15), 0xC9);  // ID2
    hal_outb(0x17, 0);
    hal_outb(0x15, 0x20);
    EXPECT_EQ(hal_inb(0x15) & 0x61, 0x61);  // LSR again
}

TEST_F(Model, Rs485PortsHearThemselvesAndDtrFollowsTheTransmitter) {
    open_machine("com3-uart=950,com4-uart=950,com5-uart=550,com3=rs485,com4=rs485,com5=rs485");
    for (int n : {3, 4, 5}) ASSERT_EQ(InstallCom(n, 115200, 8, 0, 1), 0);
    SetDtrInactive_5();  // the 16C550 keeps its driver off
    EXPECT_FALSE(uart(3).dtr_out());
    ToComStr_3("hi");
    run_us(20);
    EXPECT_TRUE(uart(3).dtr_out());  // driver on while sending
    run_ms(3);
    EXPECT_FALSE(uart(3).dtr_out());
    EXPECT_EQ(read_all(3), "hi");  // its own echo
    EXPECT_EQ(read_all(4), "hi");
    EXPECT_EQ(read_all(5), "hi");
    ToComStr_5("lost");
    run_ms(3);
    EXPECT_EQ(read_all(4), "");
    EXPECT_EQ(c->uarts->bus->undriven, 4u);
    // Two drivers at once garble each other.
    ToComStr_3("A");
    ToComStr_4("B");
    run_ms(3);
    EXPECT_GT(c->uarts->bus->collisions, 0u);
    EXPECT_GT(uart(3).counters.framing_errors, 0u);
    for (int n : {3, 4, 5}) RestoreCom(n);
}

TEST_F(Model, ReceiverAtAnotherRateReadsGarbage) {
    open_machine("com3=cross:4");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_4(9600, 8, 0, 1), 0);
    ToComStr_3("UUUUUUUU");
    run_ms(20);
    std::string got = read_all(4);
    EXPECT_NE(got, "UUUUUUUU");
    RestoreCom_3();
    RestoreCom_4();
}

TEST_F(Model, LoopbackModeFeedsTheChipItself) {
    open_machine("");
    auto& p = peer(3);
    setup(0x10);
    hal_outb(0x14, 0x13);  // loopback with RTS and DTR
    EXPECT_EQ(hal_inb(0x16) & 0x30, 0x30);
    hal_outb(0x10, 'L');
    run_ms(1);
    EXPECT_EQ(hal_inb(0x15) & 1, 1);
    EXPECT_EQ(hal_inb(0x10), 'L');
    EXPECT_TRUE(p.received.empty());
    EXPECT_FALSE(p.rts());
}

}  // namespace

namespace {

TEST_F(Model, SixteenC550AutomaticRtsReturnsOnlyWhenTheFifoIsEmpty) {
    open_machine("");
    auto& p = peer(3);
    setup(0x10);           // trigger 8
    hal_outb(0x14, 0x22);  // automatic RTS and CTS
    EXPECT_TRUE(uart(3).rts_out());
    p.send("12345678");
    run_us(8 * 87 + 10);
    EXPECT_FALSE(uart(3).rts_out());  // dropped at the trigger level
    for (int i = 0; i < 7; ++i) hal_inb(0x10);
    EXPECT_FALSE(uart(3).rts_out());  // one byte left: still held
    hal_inb(0x10);
    EXPECT_TRUE(uart(3).rts_out());
}

TEST_F(Model, Ox16c950DsrGatingIsAcrBitTwoAndNotTheDtrConfiguration) {
    open_machine("com3-uart=950");
    auto& p = peer(3);
    setup(0x10);
    hal_outb(0x17, 0);
    hal_outb(0x15, 0x08);  // ACR bits 4:3 = 01: DTR as a flow-control output; DSR is off
    hal_outb(0x10, 'a');
    run_us(200);
    EXPECT_EQ(p.text(), "a");
    hal_outb(0x15, 0x04);  // automatic DSR flow control: DSR off holds the transmitter
    hal_outb(0x10, 'b');
    run_us(200);
    EXPECT_EQ(p.text(), "a");
}

}  // namespace

TEST(UartReset, DropsTheFrameInTheShifterAndShowsTheTransmitterEmpty) {
    // Before, the frame in the shifter still went out after the reset and LSR showed TEMT clear.
    for (const char* kind : {"550", "850", "950"}) {
        SCOPED_TRACE(kind);
        kelm_test::reset_library_modules();
        auto c = make_test_controller(std::string("com3-uart=") + kind);
        Uart16550& u = *c->uarts->com(3);
        ScriptedPeer p(c->m());
        u.connect(&p);
        hal_outb(0x13, 0x80);
        hal_outw(0x10, 8);
        hal_outb(0x13, 0x03);
        hal_outb(0x12, 0x07);
        hal_outb(0x10, 'a');
        hal_outb(0x10, 'b');
        kelm_test::run_for(30 * kUs);  // 'a' on its way out, 'b' waiting
        ASSERT_EQ(hal_inb(0x15) & 0x60, 0);
        u.reset();
        EXPECT_EQ(hal_inb(0x15), 0x60) << "THRE and TEMT, nothing received";
        EXPECT_FALSE(u.transmitting());
        kelm_test::run_for(2 * kMs);
        EXPECT_EQ(p.text(), "");
        EXPECT_EQ(u.counters.tx_chars, 0u);
        // The reset transmitter sends the next frame whole, at the new setting.
        hal_outb(0x13, 0x80);
        hal_outw(0x10, 8);
        hal_outb(0x13, 0x03);
        hal_outb(0x10, 'c');
        kelm_test::run_for(2 * kMs);
        EXPECT_EQ(p.text(), "c");
    }
}

TEST(UartReset, ClearsTheModemStatusChangeBits) {
    for (const char* kind : {"550", "850", "950"}) {
        SCOPED_TRACE(kind);
        kelm_test::reset_library_modules();
        auto c = make_test_controller(std::string("com3-uart=") + kind);
        Uart16550& u = *c->uarts->com(3);
        u.line_cts(true);
        u.line_dsr(true);
        u.line_ri(true);
        u.line_ri(false);  // the ring's trailing edge
        u.line_dcd(true);
        u.reset();
        EXPECT_EQ(hal_inb(0x16), 0xB0) << "CTS, DSR and DCD stand; no change since the reset";
        u.line_cts(false);
        EXPECT_EQ(hal_inb(0x16), 0xA1) << "a change after the reset shows";
    }
}
