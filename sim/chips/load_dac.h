// Stands for a 12-bit serial D/A converter with clock, data and load inputs
// and no chip select: every rising clock edge shifts the data line into the
// input register; a rising edge on LOAD copies its last 12 bits into the DAC
// register, which sets the output. Power-up: code 0.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/processor/pio.h"

namespace sim {

class LoadDac : public PinListener {
public:
    LoadDac(Pio& pio, int clk, int din);
    ~LoadDac() override;
    void on_pins(uint32_t levels, uint32_t changed) override;
    // The LOAD input, wired to a bit of a board register.
    void set_load(bool high);

    uint16_t code() const { return code_; }
    const std::vector<uint16_t>& loads() const { return loads_; }
    std::function<void()> on_change;

private:
    Pio& pio_;
    int clk_pin_, din_;
    bool clk_ = false;
    bool load_ = false;
    uint16_t shift_ = 0;
    uint16_t code_ = 0;
    std::vector<uint16_t> loads_;
};

}  // namespace sim
