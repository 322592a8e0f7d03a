// Stands for the Q962 (three axes) and Q961 (two axes) incremental-encoder
// counter boards on the expansion bus at ports 0x00-0x1F, in both board
// generations.
//
// Per axis the board takes lines A, B and the index C, inverted when the
// axis's XOR bit is set (the status bits and the counter see the inverted
// lines), and counts in the axis's mode: 0 stopped, 1 CW/CCW (rising A up,
// rising B down), 2 pulse/direction (rising A, down while B is high), 3 A/B
// phase (every edge, A leading B up). The counting logic runs on the
// processor's clock output A: while 0xFFF0 bit 8 turns it off, input edges
// are lost. A change of the XOR bit is no input edge. Each axis's index line
// (after XOR) drives an interrupt line: axis 1 INT0, axis 2 INT1, axis 3 INT4.
//
// New generation: ID at port 0, CPLD version at 0x10, per axis a control
// register and four count bytes (a 32-bit counter); writing byte 0 latches
// the count into the byte registers; writing the control register with its
// own setting clears the count, with another setting changes it. With a CPLD
// of version 4 or more, 0x1D holds the latch enables (bits 0-2) and latched
// states (bits 4-6): an index edge on an enabled axis whose state is clear
// latches the count into the byte registers and sets the state, and the
// bytes then hold that count until a clear strobe (the axis bit written to
// 0x1E) clears the state.
// Old generation: per axis four ports (bytes 0-2 and the control register)
// of a 24-bit counter read while it runs; a write to byte 0 clears it.
// Ports that nothing decodes read 0xFF.
#pragma once

#include <array>
#include <cstdint>

#include "sim/processor/machine.h"

namespace sim {

class Pic;
class CpuControl;

class EncoderBoard : public IoDevice {
public:
    struct Config {
        int axes = 3;       // 3: Q962, 2: Q961
        uint8_t id = 0x73;  // 0x73 Q962, 0x72 Q961
        bool new_gen = true;
        uint8_t cpld = 5;
    };
    static constexpr int kMaxAxes = 3;

    EncoderBoard(Machine& m, Pic* pic, CpuControl* cpu, const Config& cfg);
    // Bus reset: every axis stopped with its count, byte registers and latch cleared.
    void reset();

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    // The levels on an axis's connector (axis 1..axes).
    void set_inputs(int axis, bool a, bool b, bool c);
    // A broken index wire: line C of the axis reads inverted at every other control read.
    void set_index_chatter(int axis, bool on) { ax(axis).chatter = on; }

    const Config& config() const { return cfg_; }
    // The running count (24 bits on the old board) and the setting of an axis.
    uint32_t count(int axis) const { return ax(axis).count; }
    void set_count(int axis, uint32_t v) { ax(axis).count = v & width_mask(); }  // for tests
    int mode(int axis) const { return (ax(axis).setting >> 1) & 3; }
    int xor_bit(int axis) const { return ax(axis).setting & 1; }
    bool clock_running() const;

private:
    struct Axis {
        uint8_t setting = 0;  // bit 0 XOR, bits 1-2 mode
        uint32_t count = 0;
        uint8_t bytes[4] = {};
        bool a = false, b = false, c = false;  // connector levels
        bool chatter = false;
        bool chatter_phase = false;
    };
    Axis& ax(int axis) { return axes_[size_t(axis - 1)]; }
    const Axis& ax(int axis) const { return axes_[size_t(axis - 1)]; }
    uint32_t width_mask() const { return cfg_.new_gen ? 0xFFFFFFFFu : 0xFFFFFFu; }
    bool has_latch() const { return cfg_.new_gen && cfg_.cpld >= 4; }
    uint8_t read_byte(uint16_t port);
    void write_byte(uint16_t port, uint8_t v);
    // Decodes a port into (axis, register): register 0 control, 1..4 bytes 0..3; false if none.
    bool decode(uint16_t port, int* axis, int* reg) const;
    uint8_t read_control(int axis);
    void count_edges(Axis& x, bool a0, bool b0, bool a1, bool b1);
    void index_changed(int axis, bool was, bool now);
    void latch_count(Axis& x);

    Machine& m_;
    Pic* pic_;
    CpuControl* cpu_;
    Config cfg_;
    std::array<Axis, kMaxAxes> axes_{};
    uint8_t latch_enable_ = 0;
    uint8_t latch_state_ = 0;
};

}  // namespace sim
