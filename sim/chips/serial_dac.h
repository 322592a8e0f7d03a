// Stands for a 12-bit serial D/A converter with chip select, clock and data
// input: while the chip select is low, each rising clock edge shifts the
// data line into a 16-bit input register; the rising chip select loads its
// last 12 bits into the DAC register, which sets the output. Power-up: code 0.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

class SerialDac : public PinListener {
public:
    struct Pins {
        int cs = 1, clk = 4, din = 14;
    };
    SerialDac(Machine& m, Pio& pio, Pins pins);
    ~SerialDac() override;
    void on_pins(uint32_t levels, uint32_t changed) override;

    uint16_t code() const { return code_; }
    int bits_in_last() const { return bits_; }                     // clocks of the last framed transfer
    const std::vector<uint16_t>& loads() const { return loads_; }  // every code loaded, in order
    std::function<void()> on_change;

private:
    Machine& m_;
    Pio& pio_;
    Pins pins_;
    bool selected_ = false;
    bool clk_ = false;
    uint16_t shift_ = 0;
    int bits_ = 0;
    uint16_t code_ = 0;
    std::vector<uint16_t> loads_;
};

}  // namespace sim
