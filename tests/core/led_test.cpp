// The LED and the five-digit display against the models of the LED on PIO19
// and of the MAX7219 driver on PIO5 (DIN), PIO6 (LOAD) and PIO26 (CLK).
#include "lib/core/led.h"

#include <gtest/gtest.h>

#include <vector>

#include "hal/hal.h"
#include "lib/core/pio.h"
#include "sim/boards/board_devices.h"
#include "sim/chips/max7219.h"
#include "sim/chips/status_led.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"

using namespace sim;

namespace {

// Calls the LED and display functions on a simulated controller and checks the 16-bit frames the
// display driver's model latched, the pin levels and the visible digits. Booting the OS already
// sends frames to the display, so SetUp clears the record and what a test finds there is its own.
// frames() refers to the model's live list, so later calls and clear_frames() change what it
// shows.
class LedTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller();
        c->display->clear_frames();
    }
    const std::vector<uint16_t>& frames() { return c->display->frames(); }
    std::unique_ptr<Controller> c;
};

TEST_F(LedTest, DigitCallsSendTheirFrames) {
    // The high byte of a frame is the digit position or register and the low byte its data. The
    // point is bit 7: 14 with a dot is 0x4F | 0x80 = 0xCF. Intensity keeps its low four bits, so
    // 20 becomes 4 and is not held at 15. An index outside the table gives blank, or the point
    // alone when a dot is asked for.
    struct Case {
        const char* call;
        void (*fn)();
        uint16_t frame;
    } cases[] = {
        {"SHOW5DIGITLED(1, 8)", [] { SHOW5DIGITLED(1, 8); }, 0x017F},
        {"SHOW5DIGITLED(3, 7)", [] { SHOW5DIGITLED(3, 7); }, 0x0372},
        {"SHOW5DIGITLED(2, 17)", [] { SHOW5DIGITLED(2, 17); }, 0x0201},
        {"SHOW5DIGITLEDWITHDOT(5, 14)", [] { SHOW5DIGITLEDWITHDOT(5, 14); }, 0x05CF},
        {"SHOW5DIGITLEDWITHDOT(4, 16)", [] { SHOW5DIGITLEDWITHDOT(4, 16); }, 0x0480},
        {"Set5DigitLedIntensity(20)", [] { Set5DigitLedIntensity(20); }, 0x0A04},
        {"Set5DigitLedIntensity(15)", [] { Set5DigitLedIntensity(15); }, 0x0A0F},
        {"Show5DigitLedRaw(3, 0x3E)", [] { Show5DigitLedRaw(3, 0x3E); }, 0x033E},
        {"WRITE_TO_7219(0x0C, 0)", [] { WRITE_TO_7219(0x0C, 0); }, 0x0C00},
        // Beyond the table the digit shows blank instead of reading past it.
        {"SHOW5DIGITLED(2, 19)", [] { SHOW5DIGITLED(2, 19); }, 0x0200},
        {"SHOW5DIGITLEDWITHDOT(1, -1)", [] { SHOW5DIGITLEDWITHDOT(1, -1); }, 0x0180},
    };
    for (const Case& k : cases) {
        c->display->clear_frames();
        k.fn();
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(frames().size(), 1u) << k.call;
        EXPECT_EQ(frames()[0], k.frame) << k.call << " sent 0x" << std::hex << frames()[0];
        EXPECT_EQ(c->display->bits_since_latch(), 0) << k.call << ": exactly 16 clocks";
        EXPECT_TRUE(c->pio->level(6)) << k.call << ": LOAD rests high";
    }
}

TEST_F(LedTest, InitSendsItsFiveFramesInOrder) {
    // The OS has already set the display up; going back to the power-up state makes sure that the
    // values checked below come from Init5DigitLed.
    c->display->power_up();
    ASSERT_TRUE(c->display->shutdown());
    Init5DigitLed();
    EXPECT_EQ(frames(), (std::vector<uint16_t>{0x0C01, 0x0F00, 0x0900, 0x0A07, 0x0B04}));
    EXPECT_FALSE(c->display->shutdown());
    EXPECT_FALSE(c->display->display_test());
    EXPECT_EQ(c->display->decode_mode(), 0);
    EXPECT_EQ(c->display->intensity(), 7);
    // The scan limit is the number of the last digit shown, counted from 0, so 4 means five
    // digits.
    EXPECT_EQ(c->display->scan_limit(), 4);
}

TEST_F(LedTest, DisplayShowsWhatTheDigitsHold) {
    for (int p = 1; p <= 3; ++p) SHOW5DIGITLED(p, p + 3);
    SHOW5DIGITLEDWITHDOT(4, 10);
    SHOW5DIGITLEDWITHDOT(5, 14);
    EXPECT_EQ(c->display->text(), "456A.E.");
    EXPECT_EQ(c->display->digit(1), 0x33);
    // 14 is the segment pattern 0x4F, and the point adds 0x80.
    EXPECT_EQ(c->display->segments(5), 0xCF);
}

TEST_F(LedTest, FrameKeepsTheOtherPinsOfItsBank) {
    // PIO3 and PIO12 outputs high, PIO4 low: a frame leaves them so.
    hal_outw(0xFF70, uint16_t(hal_inw(0xFF70) | 0x1018));
    // 0x1018 is bits 3, 4 and 12. Setting them in the mode register and clearing them in the
    // direction register makes these pins outputs; the data register below then gives their
    // levels.
    hal_outw(0xFF72, uint16_t(hal_inw(0xFF72) & ~0x1018));
    hal_outw(0xFF74, uint16_t((hal_inw(0xFF74) | 0x1008) & ~0x0010));
    // Only outputs are compared, as the latch bit of any other pin drives nothing.
    uint32_t outputs = 0;
    for (int p = 0; p < 32; ++p)
        if (c->pio->function(p) == PinFunction::Output) outputs |= 1u << p;
    uint32_t before = c->pio->data_latch();
    SHOW5DIGITLED(1, 0);
    // The XOR leaves the bits that differ between the two moments; apart from DIN, LOAD and CLK
    // there may be none.
    uint32_t moved = (before ^ c->pio->data_latch()) & outputs;
    EXPECT_EQ(moved & ~((1u << 5) | (1u << 6) | (1u << 26)), 0u) << std::hex << moved;
    EXPECT_TRUE(c->pio->level(3));
    EXPECT_TRUE(c->pio->level(12));
    EXPECT_FALSE(c->pio->level(4));
}

TEST_F(LedTest, HandlersRunBetweenBitsAndKeepTheirPinChanges) {
    // A handler toggles PIO3 whenever the frame has just read the data register
    // and finds its last toggle still there: an unguarded read-modify-write
    // would write the old PIO3 back.
    static int runs, mid_frame, lost;
    static bool expect;
    static Max7219* display;
    runs = mid_frame = lost = 0;
    expect = false;
    display = c->display;
    constexpr uint8_t kVector = 0x60;
    // An interrupt vector is a far pointer at address 0:vector*4, here 0x180.
    hal_poked(MK_FP(0, kVector * 4), hal_isr_address([] {
                                         ++runs;
                                         int bits = display->bits_since_latch();
                                         if (bits > 0 && bits < 16) ++mid_frame;
                                         // PIO3 must still be as the previous run left it; if the
                                         // frame wrote back a value read before that toggle, the
                                         // two differ.
                                         if ((GetPio(3) != 0) != expect) ++lost;
                                         TogglePio(3);
                                         expect = !expect;
                                     }).raw());
    SetPioDir(3, 0);
    // Has to match the initial false in expect, or the first run would count a loss that did not
    // happen.
    SetPio(3, 0);
    Machine& m = c->m();
    m.trace_io = true;
    m.on_access = [&m](const TraceEntry& e) {
        // Reading the data register is the first half of the read-modify-write, the moment at
        // which a toggle could be lost. The depth test keeps the handler's own pin reads from
        // raising further interrupts.
        if (e.kind == 'i' && e.addr == 0xFF74 && m.interrupt_depth() == 0) m.inject_interrupt(kVector);
    };
    SHOW5DIGITLEDWITHDOT(2, 3);
    // Unhooked before the GetPio below, which reads the same register and would raise one more
    // interrupt.
    m.on_access = nullptr;
    m.trace_io = false;
    // One more bus access gives an interrupt that is still pending the chance to run before the
    // runs are counted.
    hal_inw(0xFF28);
    EXPECT_EQ(runs, 17) << "one per bit and one for the latch";
    EXPECT_GT(mid_frame, 10) << "interrupts are not held off for the whole frame";
    // Each run checks the toggle before it, so the last toggle has no later run to check it and is
    // checked here.
    if ((GetPio(3) != 0) != expect) ++lost;
    EXPECT_EQ(lost, 0) << "a handler's pin change was written over";
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0], 0x02F9);
}

TEST_F(LedTest, LedLightsWhilePio19IsLow) {
    EXPECT_FALSE(c->led->lit()) << "the OS leaves it off";
    LedOn();
    EXPECT_FALSE(c->pio->level(19));
    EXPECT_TRUE(c->led->lit());
    LedOff();
    EXPECT_TRUE(c->pio->level(19));
    EXPECT_FALSE(c->led->lit());
    // Just the two calls above are recorded as changes, on first and then off.
    ASSERT_EQ(c->led->changes().size(), 2u);
    EXPECT_TRUE(c->led->changes()[0].lit);
}

// The model on its own, clocked by hand over the pins as the data sheet says.
class Max7219Model : public ::testing::Test {
protected:
    void SetUp() override {
        c = make_test_controller();
        d = c->display;
    }
    void pin(int p, bool high) {
        // Starts from the latch, so the other pins of the bank keep their values. PIO16 and up sit
        // in the second data register, where PIO26 is bit 10.
        uint32_t v = c->pio->data_latch();
        v = high ? v | (1u << p) : v & ~(1u << p);
        if (p < 16)
            c->m().io_write(0xFF74, uint16_t(v), true);
        else
            c->m().io_write(0xFF7A, uint16_t(v >> 16), true);
    }
    // Sends the highest bit first, with DIN set before the clock rises, and leaves CLK low so that
    // the next call begins with a rising edge.
    void clock_in(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pin(5, (bits >> i) & 1);
            pin(26, true);
            pin(26, false);
        }
    }
    void latch() {
        pin(6, false);
        pin(6, true);
    }
    void send(uint16_t frame) {
        clock_in(frame, 16);
        latch();
    }
    std::unique_ptr<Controller> c;
    Max7219* d = nullptr;
};

TEST_F(Max7219Model, PowerUpIsShutdownAndBlank) {
    d->power_up();
    EXPECT_TRUE(d->shutdown());
    EXPECT_EQ(d->intensity(), 0);
    EXPECT_EQ(d->scan_limit(), 0);
    EXPECT_EQ(d->text(), "     ");
    send(0x0130);  // a digit written in shutdown is kept but not shown
    EXPECT_EQ(d->digit(1), 0x30);
    EXPECT_EQ(d->segments(1), 0);
    // Leaving shutdown brings back the digit written before it; 0x30 lights the two segments of a
    // 1. The scan limit is still 0 from power-up, so 0x0B04 follows to include all five places.
    send(0x0C01);
    send(0x0B04);
    EXPECT_EQ(d->text(), "1    ");
}

TEST_F(Max7219Model, OsBootLeavesNormalOperationNoDecodeScanFourIntensitySeven) {
    EXPECT_FALSE(d->shutdown());
    EXPECT_FALSE(d->display_test());
    EXPECT_EQ(d->decode_mode(), 0);
    EXPECT_EQ(d->scan_limit(), 4);
    EXPECT_EQ(d->intensity(), 7);
}

TEST_F(Max7219Model, LoadLatchesTheLastSixteenBitsOnly) {
    clock_in(0xFF, 8);  // left over from someone else's clocks on PIO26
    clock_in(0x037F, 16);
    // 24 bits have gone in and 16 are kept, so the leftover 0xFF has been pushed out at the far
    // end.
    latch();
    EXPECT_EQ(d->frames().back(), 0x037F);
    EXPECT_EQ(d->digit(3), 0x7F);
    // The high nibble of the address byte is ignored; no-op changes nothing.
    send(0xF2AA);
    EXPECT_EQ(d->digit(2), 0xAA);
    send(0x0055);
    EXPECT_EQ(d->digit(2), 0xAA);
}

TEST_F(Max7219Model, DinIsTakenOnTheRisingClockAndTheFrameOnTheRisingLoad) {
    // DIN turns over while CLK is high: only the level at the rising edge counts.
    pin(6, false);
    for (int i = 15; i >= 0; --i) {
        bool bit = (0x047F >> i) & 1;
        pin(5, bit);
        pin(26, true);
        // A model that sampled on the falling edge would collect the complement, 0xFB80, and fail
        // below.
        pin(5, !bit);
        pin(26, false);
    }
    size_t latched = d->frames().size();
    // Kept to show that digit 4 did not hold 0x7F already, in which case the check after the latch
    // would prove nothing.
    uint8_t before = d->digit(4);
    pin(6, true);
    ASSERT_EQ(d->frames().size(), latched + 1) << "LOAD going high latches, going low did not";
    EXPECT_EQ(d->frames().back(), 0x047F);
    EXPECT_EQ(d->digit(4), 0x7F);
    EXPECT_NE(before, 0x7F);
}

TEST_F(Max7219Model, ScanLimitDecodeAndTestChangeWhatShows) {
    for (int p = 1; p <= 5; ++p) send(uint16_t(p << 8 | 0x7F));
    send(0x0B02);  // digits 0 to 2 only
    EXPECT_EQ(d->text(), "888  ");
    send(0x0B04);
    send(0x0901);  // code B on digit 0
    // In code B the low four bits choose the character and bit 7 is still the point: 5 is 0x5B,
    // with the point 0xDB. The minus is segment 0x01, which becomes 0x81.
    send(0x0185);  // 5 with its point
    EXPECT_EQ(d->segments(1), 0xDB);
    send(0x018A);  // code B 0xA is a minus
    EXPECT_EQ(d->segments(1), 0x81);
    // Display test lights every segment whatever the digits, decoding and scan limit say, without
    // changing them.
    send(0x0F01);
    EXPECT_EQ(d->segments(3), 0xFF);
    EXPECT_EQ(d->text(), "8.8.8.8.8.");
    // Test mode also overrides shutdown, so it has to be off before the display can go dark.
    send(0x0F00);
    send(0x0C00);
    EXPECT_EQ(d->text(), "     ");
}

}  // namespace
