#include "sim/processor/watchdog_timeout.h"

namespace sim {

void WatchdogTimeout::restart() {
    // Refreshes only move the deadline; the one pending check follows it.
    deadline_ = m_.now() + period_;
    if (!event_) event_ = m_.schedule(deadline_, [this] { check(); });
}

void WatchdogTimeout::check() {
    event_ = 0;
    // Nothing refreshes the count once the run's end is decided; the end is no reset.
    if (m_.ending()) deadline_ = m_.now() + period_;
    if (m_.now() < deadline_) {
        event_ = m_.schedule(deadline_, [this] { check(); });
        return;
    }
    expired_ = true;
    m_.stop(StopReason::WatchdogReset, 0, "watchdog reset");
}

}  // namespace sim
