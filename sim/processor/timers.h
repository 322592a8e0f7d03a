// Processor timers 0 and 1: count, max-count A and mode/control registers
// (0xFF50.. and 0xFF58..), counting at the processor clock / 4. The count is
// worked out from virtual time when read, so a running timer costs nothing.
#pragma once

#include <cstdint>

#include "sim/processor/machine.h"

namespace sim {

class Timers : public IoDevice {
public:
    // Control bits.
    static constexpr uint16_t kEnable = 0x8000;
    static constexpr uint16_t kInhibit = 0x4000;  // enable-write bit: EN is written only with it
    static constexpr uint16_t kInt = 0x2000;
    static constexpr uint16_t kMaxCount = 0x0020;
    static constexpr uint16_t kContinuous = 0x0001;

    explicit Timers(Machine& m);
    void reset();
    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    uint16_t count(int t) {
        sync(t);
        return tm_[t].count;
    }
    uint16_t control(int t) {
        sync(t);
        return tm_[t].control;
    }

private:
    struct Timer {
        uint16_t count = 0, max_a = 0, control = 0;
        Time since = 0;          // time of the last sync
        Time rest = 0;           // time into the current count
        Time max_at = ~Time(0);  // when the count next reaches max count, if it runs
    };
    void sync(int t);
    [[gnu::noinline]] uint16_t read_synced(uint16_t port, bool word);
    // Until max count nothing but the count moves, so the control word reads without a sync.
    void plan(Timer& t);
    Machine& m_;
    Time tick_;  // a count: four processor clocks
    Timer tm_[2];
};

}  // namespace sim
