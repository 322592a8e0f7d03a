// The processor's PIO block: mode, direction and data registers for pins 0
// to 31 (0xFF70..0xFF7A). A line's level is the wired-AND of the pin's own
// output, the devices that drive it and the pull-up; every register write
// re-evaluates the lines and tells the attached devices of their edges.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

class PinListener {
public:
    virtual ~PinListener() = default;
    // levels: all 32 line levels after the change; changed: the lines that moved.
    virtual void on_pins(uint32_t levels, uint32_t changed) = 0;
};

enum class PinFunction { Output, InputPullUp, Input, Peripheral };

class Pio : public IoDevice {
public:
    explicit Pio(Machine& m);
    void reset();  // every pin in its normal function, data 0

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    uint32_t levels() const { return levels_; }
    bool level(int pin) const { return (levels_ >> pin) & 1; }
    PinFunction function(int pin) const;
    uint32_t data_latch() const { return data_; }

    // Devices and peripherals on a line. A device driver pulls low or
    // releases (open drain); a peripheral drives the pin while it is in its
    // normal function.
    int add_driver();
    void drive(int driver, int pin, bool high);
    void peripheral_drive(int pin, bool high);
    void attach(PinListener* l, uint32_t mask);
    void detach(PinListener* l);

    // The OS's boot state writes the registers directly (no bus cost).
    void set_registers(uint32_t mode, uint32_t dir, uint32_t data);

private:
    void evaluate();

    uint32_t mode_ = 0, dir_ = 0, data_ = 0;
    uint32_t periph_level_ = 0xFFFFFFFF;
    std::vector<uint32_t> pulled_low_;  // per driver: lines it pulls low
    uint32_t pulled_any_ = 0;           // lines any driver pulls low
    struct Attached {
        PinListener* l;
        uint32_t mask;
    };
    std::vector<Attached> listeners_;
    uint32_t levels_ = 0xFFFFFFFF;
    bool evaluating_ = false;
    bool again_ = false;
};

}  // namespace sim
