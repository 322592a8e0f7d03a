#include "sim/processor/processor_watchdog.h"

namespace sim {

ProcessorWatchdog::ProcessorWatchdog(Machine& m, Time period) : timeout_(m, period) {
    m.map_io(kControl, kControl + 1, this);
    reset();
    m.on_reset([this] { reset(); });
}

void ProcessorWatchdog::reset() {
    key_seen_ = false;
    timeout_.clear();
    timeout_.restart();
}

void ProcessorWatchdog::refresh() {
    ++refreshes_;
    timeout_.restart();
}

uint16_t ProcessorWatchdog::io_read(uint16_t port, bool word) {
    // Reads show the enable bit (the watchdog is always on here).
    uint16_t v = 0x8000;
    if (!word) v = (port & 1) ? uint16_t(v >> 8) : uint16_t(v & 0xFF);
    return v;
}

void ProcessorWatchdog::io_write(uint16_t port, uint16_t value, bool word) {
    if (!word || port != kControl) {
        key_seen_ = false;  // a byte write is not a key word
        return;
    }
    if (key_seen_ && value == 0x5555) {
        key_seen_ = false;
        refresh();
        return;
    }
    key_seen_ = value == 0xAAAA;
}

}  // namespace sim
