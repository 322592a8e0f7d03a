/*
 * Shifts the data line in on rising clock edges; when LOAD goes from low to high, set_load latches
 * the code, records it and calls on_change.
 */
#include "sim/chips/load_dac.h"

namespace sim {

LoadDac::LoadDac(Pio& pio, int clk, int din) : pio_(pio), clk_pin_(clk), din_(din) {
    pio.attach(this, 1u << clk);
    clk_ = pio.level(clk);
}

LoadDac::~LoadDac() { pio_.detach(this); }

void LoadDac::on_pins(uint32_t levels, uint32_t changed) {
    if (!((changed >> clk_pin_) & 1)) return;
    bool clk = (levels >> clk_pin_) & 1;
    if (!clk_ && clk) shift_ = uint16_t(shift_ << 1 | ((levels >> din_) & 1));
    clk_ = clk;
}

void LoadDac::set_load(bool high) {
    bool rose = !load_ && high;
    load_ = high;
    if (!rose) return;
    // Earlier bits are dropped: 0x5ABC in the shift register gives code 0xABC.
    code_ = shift_ & 0x0FFF;
    loads_.push_back(code_);
    if (on_change) on_change();
}

}  // namespace sim
