// Stands for the external watchdog supervisor chip whose input (WDI) is wired
// to PIO25. Any edge on WDI restarts its timer; when kPeriod passes without
// one, the chip pulls the processor's reset line: the run stops with
// StopReason::WatchdogReset.
#pragma once

#include <cstdint>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"
#include "sim/processor/watchdog_timeout.h"

namespace sim {

class ExternalWatchdog : public PinListener {
public:
    static constexpr Time kPeriod = 1600 * kMs;  // the chip's typical time-out

    ExternalWatchdog(Machine& m, Pio& pio, int pin = 25, Time period = kPeriod);
    // After a reset pulse the chip's timer starts again.
    void reset();
    // A refresh pulse as the OS's tick makes it.
    void refresh();
    void on_pins(uint32_t levels, uint32_t changed) override;

    // For tests.
    int pin() const { return pin_; }
    Time period() const { return timeout_.period(); }
    Time deadline() const { return timeout_.deadline(); }
    uint64_t edges() const { return edges_; }
    bool expired() const { return timeout_.expired(); }

private:
    Pio& pio_;
    int pin_;
    WatchdogTimeout timeout_;
    uint64_t edges_ = 0;
};

}  // namespace sim
