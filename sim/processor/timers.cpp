#include "sim/processor/timers.h"

namespace sim {

Timers::Timers(Machine& m) : m_(m), tick_(m.clock_period() * 4) {
    m.map_io(0xFF50, 0xFF5F, this);
    reset();
    m.on_reset([this] { reset(); });
}

void Timers::reset() {
    for (Timer& t : tm_) t = Timer{};
}

void Timers::sync(int i) {
    Timer& t = tm_[i];
    Time now = m_.now();
    Time elapsed = now - t.since;
    t.since = now;
    if (!(t.control & kEnable)) return;
    Time total = t.rest + elapsed;
    uint64_t counts = total / tick_;
    t.rest = total % tick_;
    if (counts == 0) return;
    // The count is compared for equality with max count (0 stands for 65536):
    // a count written above it runs through 0xFFFF and 0 before it gets there.
    uint64_t to_max = uint64_t(uint16_t(t.max_a - t.count - 1)) + 1;
    uint64_t period = t.max_a ? t.max_a : 0x10000;
    uint64_t c = uint64_t(t.count) + counts;
    if (counts >= to_max) {
        t.control |= kMaxCount;
        if (t.control & kContinuous) {
            c = (counts - to_max) % period;
        } else {
            c = 0;
            t.control &= ~kEnable;
        }
    }
    t.count = uint16_t(c);
    plan(t);
}

void Timers::plan(Timer& t) {
    if (!(t.control & kEnable)) {
        t.max_at = ~Time(0);
        return;
    }
    uint64_t to_max = uint64_t(uint16_t(t.max_a - t.count - 1)) + 1;
    t.max_at = t.since + to_max * tick_ - t.rest;
}

uint16_t Timers::io_read(uint16_t port, bool word) {
    // A program waiting for max count reads the control word in a loop. Each
    // timer's registers are eight bytes from 0xFF50 and 0xFF58.
    const Timer& t = tm_[(port >> 3) & 1];
    if ((port & 6) == 6 && m_.now() < t.max_at) [[likely]]
        return (!word && (port & 1)) ? uint16_t(t.control >> 8) : t.control;
    return read_synced(port, word);
}

uint16_t Timers::read_synced(uint16_t port, bool word) {
    int i = port >= 0xFF58 ? 1 : 0;
    int reg = (port - (i ? 0xFF58 : 0xFF50)) & ~1;
    const Timer& t = tm_[i];
    if (reg == 0 || m_.now() >= t.max_at) sync(i);
    uint16_t v = 0;
    switch (reg) {
        case 0:
            v = t.count;
            break;
        case 2:
            v = t.max_a;
            break;
        case 6:
            v = t.control;
            break;
        default:
            v = 0;
            break;
    }
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void Timers::io_write(uint16_t port, uint16_t value, bool word) {
    (void)word;
    int i = port >= 0xFF58 ? 1 : 0;
    sync(i);
    Timer& t = tm_[i];
    switch ((port - (i ? 0xFF58 : 0xFF50)) & ~1) {
        case 0:
            t.count = value;
            t.rest = 0;
            break;
        case 2:
            t.max_a = value;
            break;
        case 6: {
            // EN changes only together with the enable-write bit; MC is written as given.
            uint16_t en = (value & kInhibit) ? (value & kEnable) : (t.control & kEnable);
            t.control = uint16_t((value & ~(kEnable | kInhibit)) | en);
            break;
        }
        default:
            break;
    }
    plan(t);
}

}  // namespace sim
