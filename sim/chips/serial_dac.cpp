/*
 * Shifts bits in on rising clock edges while selected and loads the code when chip select rises.
 */
#include "sim/chips/serial_dac.h"

namespace sim {

SerialDac::SerialDac(Machine& m, Pio& pio, Pins pins) : m_(m), pio_(pio), pins_(pins) {
    pio.attach(this, (1u << pins.cs) | (1u << pins.clk));
    selected_ = !pio.level(pins.cs);
    clk_ = pio.level(pins.clk);
}

SerialDac::~SerialDac() { pio_.detach(this); }

void SerialDac::on_pins(uint32_t levels, uint32_t changed) {
    (void)m_;
    bool cs_low = !((levels >> pins_.cs) & 1);
    bool clk = (levels >> pins_.clk) & 1;
    // The clock comes first, so a bit whose edge arrives together with the rising chip select
    // still enters the code.
    if (((changed >> pins_.clk) & 1)) {
        bool rose = !clk_ && clk;
        clk_ = clk;
        if (rose && selected_) {
            shift_ = uint16_t(shift_ << 1 | ((levels >> pins_.din) & 1));
            ++bits_;
        }
    }
    if ((changed >> pins_.cs) & 1) {
        if (cs_low && !selected_) {
            selected_ = true;
            bits_ = 0;
        } else if (!cs_low && selected_) {
            selected_ = false;
            // A frame of 0x3ABC loads 0xABC.
            code_ = shift_ & 0x0FFF;
            loads_.push_back(code_);
            if (on_change) on_change();
        }
    }
}

}  // namespace sim
