/*
 * Works out the settling curve on demand from the level and time of the last switch, so nothing
 * has to run between reads.
 */
#include "sim/chips/analog_mux.h"

#include <cmath>

namespace sim {

AnalogMux::AnalogMux(Machine& m, int inputs, Time tau) : m_(m), in_(size_t(inputs), 0.0), tau_(tau) {}

double AnalogMux::input(int channel) const {
    return channel >= 0 && size_t(channel) < in_.size() ? in_[size_t(channel)] : 0.0;
}

void AnalogMux::set_input(int channel, double value) {
    if (channel >= 0 && size_t(channel) < in_.size()) in_[size_t(channel)] = value;
}

void AnalogMux::select(int channel) {
    // Selecting the same channel again does not restart the settling.
    if (channel == sel_) return;
    // This must come before sel_ and switched_at_ change, because output() uses both; a switch in
    // mid-settling thus starts from the level reached.
    start_ = output();
    settled_ = false;
    sel_ = channel;
    switched_at_ = m_.now();
    ++switches_;
}

double AnalogMux::output() const {
    double target = input(sel_);
    if (tau_ == 0 || settled_) return target;
    double t = double(m_.now() - switched_at_) / double(tau_);
    // Going from 0 to 4, one tau gives 4 - 4 x 0.368 = 2.53.
    return target + (start_ - target) * std::exp(-t);
}

}  // namespace sim
