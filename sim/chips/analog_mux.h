// Stands for an analog multiplexer in front of an A/D converter, with the
// input's settling: after a switch its output moves from the level it had
// towards the newly selected input with a first-order time constant.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

class AnalogMux {
public:
    AnalogMux(Machine& m, int inputs, Time tau);
    void select(int channel);  // a channel that is not wired reads 0
    int selected() const { return sel_; }
    void set_input(int channel, double value);
    double input(int channel) const;
    double output() const;  // at the current virtual time
    uint64_t switches() const { return switches_; }

private:
    Machine& m_;
    std::vector<double> in_;
    Time tau_;
    int sel_ = 0;
    bool settled_ = true;  // no switch yet since power-up
    double start_ = 0;     // output when the last switch happened
    Time switched_at_ = 0;
    uint64_t switches_ = 0;
};

}  // namespace sim
