/*
 * Stops the machine with a watchdog reset once a full period passes without a pin edge, refresh()
 * or reset().
 */
#include "sim/external_watchdog.h"

namespace sim {

ExternalWatchdog::ExternalWatchdog(Machine& m, Pio& pio, int pin, Time period)
    : m_(m), pio_(pio), pin_(pin), period_(period) {
    pio_.attach(this, 1u << pin_);
    reset();
}

void ExternalWatchdog::reset() {
    expired_ = false;
    arm();
}

void ExternalWatchdog::refresh() { arm(); }

void ExternalWatchdog::on_pins(uint32_t, uint32_t changed) {
    if (!(changed & (1u << pin_))) return;
    ++edges_;
    arm();
}

void ExternalWatchdog::arm() {
    // Refreshes only move the deadline; the one pending check follows it.
    deadline_ = m_.now() + period_;
    if (!event_) event_ = m_.schedule(deadline_, [this] { check(); });
}

void ExternalWatchdog::check() {
    event_ = 0;
    // With a period of 100, an edge at 60 moves the deadline to 160; the check at 100 comes early
    // and is scheduled again for 160.
    if (m_.now() < deadline_) {
        event_ = m_.schedule(deadline_, [this] { check(); });
        return;
    }
    expired_ = true;
    m_.stop(StopReason::WatchdogReset, 0, "watchdog reset");
}

}  // namespace sim
