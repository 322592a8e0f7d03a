/*
 * Turns pin-change callbacks into timestamped lit states, inverted from the pin level, and calls
 * on_change after recording each one.
 */
#include "sim/chips/status_led.h"

namespace sim {

StatusLed::StatusLed(Machine& m, Pio& pio, int pin) : m_(m), pin_(pin), lit_(!pio.level(pin)) {
    pio.attach(this, 1u << pin);
}

void StatusLed::on_pins(uint32_t levels, uint32_t changed) {
    if (!((changed >> pin_) & 1)) return;
    lit_ = !((levels >> pin_) & 1);
    changes_.push_back({m_.now(), lit_});
    if (on_change) on_change();
}

}  // namespace sim
