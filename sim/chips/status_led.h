// Stands for the controller's status LED, wired from the supply to PIO19:
// it lights while the line is low. Keeps each change with its virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

class StatusLed : public PinListener {
public:
    StatusLed(Machine& m, Pio& pio, int pin = 19);
    void on_pins(uint32_t levels, uint32_t changed) override;

    bool lit() const { return lit_; }
    struct Change {
        Time at;
        bool lit;
    };
    const std::vector<Change>& changes() const { return changes_; }

    std::function<void()> on_change;

private:
    Machine& m_;
    int pin_;
    bool lit_;
    std::vector<Change> changes_;
};

}  // namespace sim
