// Stands for the processor's on-chip watchdog timer (control register 0xFFE6).
// Writing the key word 0xAAAA and, as the very next write to the register,
// 0x5555 restarts the count; any other write there breaks the sequence.
// When the count runs out (kPeriod after the last refresh or reset) the
// processor resets: the run stops with StopReason::WatchdogReset.
#pragma once

#include <cstdint>

#include "sim/processor/machine.h"
#include "sim/processor/watchdog_timeout.h"

namespace sim {

class ProcessorWatchdog : public IoDevice {
public:
    static constexpr uint16_t kControl = 0xFFE6;
    static constexpr Time kPeriod = 1000 * kMs;  // time-out of this controller's set-up

    explicit ProcessorWatchdog(Machine& m, Time period = kPeriod);
    // Processor reset: the count starts again and the key sequence is forgotten.
    void reset();
    // A refresh as the key sequence makes it (the OS's tick does this).
    void refresh();

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    // For tests.
    Time period() const { return timeout_.period(); }
    Time deadline() const { return timeout_.deadline(); }
    uint64_t refreshes() const { return refreshes_; }
    bool expired() const { return timeout_.expired(); }

private:
    WatchdogTimeout timeout_;
    bool key_seen_ = false;  // the last write to the register was 0xAAAA
    uint64_t refreshes_ = 0;
};

}  // namespace sim
