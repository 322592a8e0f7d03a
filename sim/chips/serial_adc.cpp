/*
 * Samples an analog fraction when chip select falls and shifts the 12-bit code out on falling
 * clock edges. Pin changes arrive through on_pins(), which keeps the last levels to tell the edges
 * and calls drive_bit() for the output.
 */
#include "sim/chips/serial_adc.h"

#include <cmath>

namespace sim {

SerialAdc::SerialAdc(Pio& pio, Pins pins, std::function<double()> input)
    : pio_(pio), pins_(pins), input_(std::move(input)), driver_(pio.add_driver()) {
    pio.attach(this, (1u << pins.cs) | (1u << pins.clk));
    selected_ = !pio.level(pins.cs);
    clk_ = pio.level(pins.clk);
}

SerialAdc::~SerialAdc() { pio_.detach(this); }

uint16_t SerialAdc::code_of(double f) {
    if (!(f > 0)) return 0;  // also a missing (NaN) input
    double c = std::floor(f * 4095.0 + 0.5);
    // Limited before the cast, so large or infinite inputs also give 4095; 0.5 gives 2048.
    return c >= 4095 ? 4095 : uint16_t(c);
}

void SerialAdc::drive_bit() {
    // Falling edges 1 and 2 keep the leading zeros; edge 3 brings bit 11.
    int bit = 11 - (clocks_ - 3);
    // Edge 3 sends bit 11 and edge 14 bit 0; from edge 15 on, the test for a negative bit keeps
    // the line low.
    bool high = clocks_ >= 3 && bit >= 0 && ((code_ >> bit) & 1);
    pio_.drive(driver_, pins_.dout, high);
}

void SerialAdc::on_pins(uint32_t levels, uint32_t changed) {
    bool cs_low = !((levels >> pins_.cs) & 1);
    bool clk = (levels >> pins_.clk) & 1;
    if ((changed >> pins_.cs) & 1) {
        if (cs_low && !selected_) {
            selected_ = true;
            code_ = code_of(input_ ? input_() : 0.0);
            clocks_ = 0;
            ++conversions_;
            drive_bit();
        } else if (!cs_low && selected_) {
            selected_ = false;
            pio_.drive(driver_, pins_.dout, true);  // output floats
        }
    }
    if ((changed >> pins_.clk) & 1) {
        bool fell = clk_ && !clk;
        clk_ = clk;
        if (selected_ && fell) {
            ++clocks_;
            drive_bit();
        }
    }
}

}  // namespace sim
