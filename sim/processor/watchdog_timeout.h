// The time-out both watchdogs share: a refresh pushes the deadline back; when
// it passes, the controller resets (the run stops with StopReason::WatchdogReset).
#pragma once

#include "sim/processor/machine.h"

namespace sim {

class WatchdogTimeout {
public:
    WatchdogTimeout(Machine& m, Time period) : m_(m), period_(period) {}
    // Starts the period again from now.
    void restart();
    void clear() { expired_ = false; }

    Time period() const { return period_; }
    Time deadline() const { return deadline_; }
    bool expired() const { return expired_; }

private:
    void check();

    Machine& m_;
    Time period_;
    Time deadline_ = 0;
    Machine::EventId event_ = 0;
    bool expired_ = false;
};

}  // namespace sim
