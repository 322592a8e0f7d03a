// Stands for the digital I/O register of a Q-series expansion board: input
// buffers on its DI lines (active low, pulled up: a line switched on reads 0)
// and output latches that drive its DO lines or relays (a set bit switches
// the output on). Each side is one byte or one 16-bit word at its own I/O
// port; bits with no line read 1. The latches clear at power-up and at every
// bus reset. An optional loopback plug wires DO line k to DI line k, so an
// output switched on pulls its input low.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/processor/machine.h"

namespace sim {

struct DioBoardConfig {
    std::string name;       // "Q405"
    int di_port = -1;       // I/O port of the inputs, -1: none
    bool di_word = false;   // the inputs are a 16-bit word (ports di_port and di_port + 1)
    uint16_t di_lines = 0;  // port bits that are DI lines; channel k is the k-th of them
    int do_port = -1;       // I/O port of the output latches, -1: none
    bool do_word = false;
    uint16_t do_lines = 0;  // port bits that drive DO lines
    bool relays = false;    // the outputs are relays (for what the user is shown)
};

class DioBoard : public IoDevice {
public:
    DioBoard(Machine& m, const DioBoardConfig& cfg);

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    void reset();  // bus reset: every output off

    const DioBoardConfig& config() const { return cfg_; }
    int di_count() const;
    int do_count() const;

    // Inputs switched on from outside (bit k: DI channel k), and the loopback plug's wires.
    void set_inputs_on(uint16_t channels);
    void set_loop(uint16_t channels);
    uint16_t loop() const { return loop_; }

    // Outputs: the channels switched on, the latch in the port's layout, and the writes seen.
    uint16_t outputs() const;
    uint16_t latch() const { return latch_; }
    uint64_t output_writes() const { return writes_; }
    // Levels on the DI lines in the port's layout, as a read would see them.
    uint16_t input_levels() const;

    // "Q405  DI 0-3 [*...]  relays 0-5 [*.....]": '*' is a channel that is on.
    std::string render() const;
    std::function<void()> on_change;  // a line moved

private:
    void changed();

    DioBoardConfig cfg_;
    uint16_t latch_ = 0;
    uint16_t on_ = 0;
    uint16_t loop_ = 0;
    uint64_t writes_ = 0;
};

// Channel k of a set of port bits: the k-th bit that is set.
uint16_t dio_channels_to_bits(uint16_t lines, uint16_t channels);
uint16_t dio_bits_to_channels(uint16_t lines, uint16_t bits);

}  // namespace sim
