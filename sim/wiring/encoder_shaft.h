// Stands for what is wired to one axis of an encoder counter board: an
// incremental encoder on a turning shaft (A/B quadrature, one step per
// edge), or a drive that sends CW/CCW pulses (A forward, B backward) or
// pulse and direction (pulses on A, B high for backward). The speed, in
// steps (pulses) per second, follows a schedule in virtual time. The index
// line C is high for one step once every `index` steps; the shaft starts
// half a revolution away from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

class EncoderShaft {
public:
    enum class Signal { Quadrature, CwCcw, PulseDir };
    struct Speed {
        Time at;
        int64_t steps_per_second;
    };

    // out(a, b, c) receives every change of the three lines.
    EncoderShaft(Machine& m, std::function<void(bool, bool, bool)> out, Signal signal, int64_t index,
                 std::vector<Speed> schedule);

    int64_t position() const { return pos_; }
    bool a() const { return a_; }
    bool b() const { return b_; }
    bool c() const { return c_; }

    // Parses "SPEED" or "SPEED@MS/SPEED@MS..." (the first entry without @ starts at 0).
    static bool parse_schedule(const std::string& text, std::vector<Speed>* out);
    static bool parse_signal(const std::string& text, Signal* out);

private:
    void start_segment(size_t i);
    void tick(uint64_t epoch);
    void step();
    void set_phase();  // A and B of a quadrature encoder at its position
    // When the n-th change of this segment is due, counted from its start so that no rounding adds up.
    Time due(uint64_t n) const;
    void move(int dir);
    void emit();

    Machine& m_;
    std::function<void(bool, bool, bool)> out_;
    Signal signal_;
    int64_t index_;
    std::vector<Speed> schedule_;
    int64_t pos_ = 0;
    bool a_ = false, b_ = false, c_ = false;
    int64_t rate_ = 0;  // line changes per second in this segment
    int dir_ = 0;
    Time seg_start_ = 0;
    uint64_t ticks_ = 0;  // changes made in this segment
    uint64_t epoch_ = 0;  // stale events of an earlier segment are ignored
};

}  // namespace sim
