// Stands for a 12-bit serial A/D converter with chip select, clock and data
// output (three-wire read-only interface): a falling chip select samples the
// input and drives a leading zero; the result follows after the third
// falling clock edge, most significant bit first, each further falling edge
// bringing the next bit, then zeros; a high chip select floats the output.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

class SerialAdc : public PinListener {
public:
    struct Pins {
        int cs = 9, clk = 4, dout = 14;
    };
    // input: the analog input at the moment of sampling, as a fraction of full scale.
    SerialAdc(Pio& pio, Pins pins, std::function<double()> input);
    ~SerialAdc() override;
    void on_pins(uint32_t levels, uint32_t changed) override;

    static uint16_t code_of(double fraction);  // 0..4095, rounded, limited

    // For tests.
    uint64_t conversions() const { return conversions_; }
    uint16_t last_code() const { return code_; }
    int clocks_in_last() const { return clocks_; }  // falling clock edges of the last (or current) read

private:
    void drive_bit();

    Pio& pio_;
    Pins pins_;
    std::function<double()> input_;
    int driver_;
    bool selected_ = false;
    bool clk_ = false;
    uint16_t code_ = 0;
    int clocks_ = 0;
    uint64_t conversions_ = 0;
};

}  // namespace sim
