#include "sim/chips/external_watchdog.h"

namespace sim {

ExternalWatchdog::ExternalWatchdog(Machine& m, Pio& pio, int pin, Time period)
    : pio_(pio), pin_(pin), timeout_(m, period) {
    pio_.attach(this, 1u << pin_);
    reset();
    // The chip restarts its count at the reset it caused, or at one of the processor's own.
    m.on_reset([this] { reset(); });
}

void ExternalWatchdog::reset() {
    timeout_.clear();
    timeout_.restart();
}

void ExternalWatchdog::refresh() { timeout_.restart(); }

void ExternalWatchdog::on_pins(uint32_t, uint32_t changed) {
    if (!(changed & (1u << pin_))) return;
    ++edges_;
    timeout_.restart();
}

}  // namespace sim
