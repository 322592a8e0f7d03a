/*
 * Plays the lines A, B and C of a turning shaft in virtual time. Each schedule entry opens a
 * segment: start_segment() sets direction and rate, then tick() events call step() for one line
 * change each and book the next at the time due() gives. epoch_ ties those events to their
 * segment. Two static parsers turn setting text into constructor arguments.
 */
#include "sim/wiring/encoder_shaft.h"

#include <cstdint>
#include <cstdlib>

#include "sim/host/machine_desc.h"

namespace sim {

EncoderShaft::EncoderShaft(Machine& m, std::function<void(bool, bool, bool)> out, Signal signal, int64_t index,
                           std::vector<Speed> schedule)
    : m_(m), out_(std::move(out)), signal_(signal), index_(index), schedule_(std::move(schedule)) {
    pos_ = index_ > 0 ? index_ / 2 : 0;
    c_ = index_ > 0 && pos_ % index_ == 0;
    // With index 4 the shaft starts at position 2, where A and B are both high, so the phase must
    // be set before the first emit().
    if (signal_ == Signal::Quadrature) set_phase();
    emit();
    for (size_t i = 0; i < schedule_.size(); ++i) {
        // A first entry at 0 takes effect inside the constructor, without waiting for the machine
        // to run an event.
        if (schedule_[i].at == 0 && i == 0) {
            start_segment(0);
            continue;
        }
        m_.schedule(schedule_[i].at, [this, i] { start_segment(i); });
    }
}

void EncoderShaft::emit() {
    if (out_) out_(a_, b_, c_);
}

// The 128-bit product keeps n * kSec from overflowing. At rate 3 the changes fall at 1/3, 2/3 and
// exactly 1 second, each rounded down on its own.
Time EncoderShaft::due(uint64_t n) const { return seg_start_ + Time((__uint128_t(n) * kSec) / uint64_t(rate_)); }

void EncoderShaft::start_segment(size_t i) {
    // A change due at the very moment the speed changes still belongs to the old speed.
    while (rate_ > 0 && due(ticks_ + 1) <= schedule_[i].at) step();
    ++epoch_;
    int64_t s = schedule_[i].steps_per_second;
    dir_ = s > 0 ? 1 : s < 0 ? -1 : 0;
    int64_t steps = std::llabs(s);
    // A pulse is two line changes; a quadrature step is one.
    rate_ = signal_ == Signal::Quadrature ? steps : 2 * steps;
    seg_start_ = schedule_[i].at;
    ticks_ = 0;
    // A pulse cut short ends; the direction line follows the sign.
    bool a = signal_ == Signal::Quadrature && a_;
    bool b = b_;
    if (signal_ == Signal::CwCcw) b = false;
    // At speed 0 there is no sign to show, so B keeps its last direction.
    if (signal_ == Signal::PulseDir && dir_ != 0) b = dir_ < 0;
    if (a != a_ || b != b_) {
        a_ = a;
        b_ = b;
        emit();
    }
    if (rate_ > 0) {
        uint64_t e = epoch_;
        m_.schedule(due(1), [this, e] { tick(e); });
    }
}

void EncoderShaft::set_phase() {
    // A C++ remainder takes the sign of the dividend: position -1 gives -1, then 3, so A is low
    // and B high, as at position 3.
    int p = int(((pos_ % 4) + 4) % 4);
    a_ = p == 1 || p == 2;
    b_ = p == 2 || p == 3;
}

void EncoderShaft::move(int dir) {
    pos_ += dir;
    if (index_ > 0) c_ = ((pos_ % index_) + index_) % index_ == 0;
}

void EncoderShaft::tick(uint64_t epoch) {
    if (epoch != epoch_) return;
    step();
    m_.schedule(due(ticks_ + 1), [this, epoch] { tick(epoch); });
}

void EncoderShaft::step() {
    ++ticks_;
    switch (signal_) {
        case Signal::Quadrature: {
            move(dir_);
            set_phase();
            break;
        }
        case Signal::CwCcw: {
            bool& line = dir_ > 0 ? a_ : b_;
            line = !line;
            if (line) move(dir_);
            break;
        }
        case Signal::PulseDir:
            a_ = !a_;
            if (a_) move(dir_);
            break;
    }
    emit();
}

bool EncoderShaft::parse_schedule(const std::string& text, std::vector<Speed>* out) {
    std::vector<Speed> v;
    size_t i = 0;
    // The <= lets empty text or a trailing slash yield one last empty item, which goes to
    // parse_number() like the others.
    while (i <= text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string::npos) j = text.size();
        std::string item = text.substr(i, j - i);
        size_t at = item.find('@');
        int64_t speed, ms = 0;
        if (!parse_number(item.substr(0, at), &speed)) return false;
        // A moment beyond what virtual time can hold would wrap round to an earlier one.
        if (at != std::string::npos &&
            (!parse_number(item.substr(at + 1), &ms) || ms < 0 || uint64_t(ms) > UINT64_MAX / kMs))
            return false;
        if (at == std::string::npos && !v.empty()) return false;
        if (speed > 1000000 || speed < -1000000) return false;
        // Times may repeat but not go back: "100/-50@20" runs forward from 0 and backward from 20
        // ms.
        if (!v.empty() && Time(ms) * kMs < v.back().at) return false;
        v.push_back({Time(ms) * kMs, speed});
        i = j + 1;
        if (j == text.size()) break;
    }
    if (v.empty()) return false;
    if (out) *out = v;
    return true;
}

bool EncoderShaft::parse_signal(const std::string& text, Signal* out) {
    Signal s;
    if (text == "ab")
        s = Signal::Quadrature;
    else if (text == "cwccw")
        s = Signal::CwCcw;
    else if (text == "pulsedir")
        s = Signal::PulseDir;
    else
        return false;
    if (out) *out = s;
    return true;
}

}  // namespace sim
