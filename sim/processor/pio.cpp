/*
 * Works out the level of each of 32 pins and tells listeners which ones moved. Register writes,
 * device drivers and peripherals each change their own share of the state and then call evaluate,
 * the one place that updates levels_. Reading the data register returns those levels, so a program
 * sees the pin rather than the value it latched.
 */
#include "sim/processor/pio.h"

#include <algorithm>

namespace sim {

Pio::Pio(Machine& m) {
    m.map_io(0xFF70, 0xFF7B, this);
    m.set_pio(this);
    reset();
    m.on_reset([this] { reset(); });
}

void Pio::reset() {
    // What drivers and peripherals put on the lines is kept, since it belongs to them and not to
    // the registers.
    mode_ = dir_ = data_ = 0;
    evaluate();
}

PinFunction Pio::function(int pin) const {
    bool md = (mode_ >> pin) & 1, dr = (dir_ >> pin) & 1;
    if (md && !dr) return PinFunction::Output;
    if (!md && dr) return PinFunction::InputPullUp;
    if (md && dr) return PinFunction::Input;
    return PinFunction::Peripheral;
}

uint16_t Pio::io_read(uint16_t port, bool word) {
    // 0xFF70 to 0xFF75 serve pins 0 to 15, the ports above them pins 16 to 31. A byte read of
    // 0xFF79 gives the direction of pins 24 to 31.
    int bank = port >= 0xFF76 ? 16 : 0;
    uint32_t reg;
    switch ((port - (bank ? 0xFF76 : 0xFF70)) & ~1) {
        case 0:
            reg = mode_;
            break;
        case 2:
            reg = dir_;
            break;
        default:
            reg = levels_;  // the data register reads the pins
            break;
    }
    uint16_t v = uint16_t(reg >> bank);
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void Pio::io_write(uint16_t port, uint16_t value, bool word) {
    int bank = port >= 0xFF76 ? 16 : 0;
    uint32_t* reg;
    switch ((port - (bank ? 0xFF76 : 0xFF70)) & ~1) {
        case 0:
            reg = &mode_;
            break;
        case 2:
            reg = &dir_;
            break;
        default:
            reg = &data_;
            break;
    }
    uint32_t mask = 0xFFFFu << bank;
    uint32_t v = uint32_t(value) << bank;
    if (!word) {
        // A byte write changes one half of the 16-bit register.
        uint32_t shift = bank + ((port & 1) ? 8 : 0);
        // A byte written to 0xFF7B has shift 24 and changes only data bits 24 to 31.
        mask = 0xFFu << shift;
        v = uint32_t(value & 0xFF) << shift;
    }
    *reg = (*reg & ~mask) | (v & mask);
    evaluate();
}

void Pio::set_registers(uint32_t mode, uint32_t dir, uint32_t data) {
    mode_ = mode;
    dir_ = dir;
    data_ = data;
    // Evaluated once after all three are set, so listeners see no level from a half-written state.
    evaluate();
}

int Pio::add_driver() {
    pulled_low_.push_back(0);
    return int(pulled_low_.size()) - 1;
}

void Pio::drive(int driver, int pin, bool high) {
    uint32_t bit = 1u << pin;
    uint32_t& d = pulled_low_.at(size_t(driver));
    uint32_t before = d;
    d = high ? (d & ~bit) : (d | bit);
    if (d == before) return;
    // Rebuilt from every driver, because a line one driver releases stays low while another still
    // pulls it.
    pulled_any_ = 0;
    for (uint32_t low : pulled_low_) pulled_any_ |= low;
    evaluate();
}

void Pio::peripheral_drive(int pin, bool high) {
    uint32_t bit = 1u << pin;
    uint32_t before = periph_level_;
    // Remembered even while the pin is not in its normal function; it shows once the pin returns
    // to that.
    periph_level_ = high ? (periph_level_ | bit) : (periph_level_ & ~bit);
    if (periph_level_ != before) evaluate();
}

// The listener is not owned and hears nothing until a line in its mask next changes.
void Pio::attach(PinListener* l, uint32_t mask) { listeners_.push_back({l, mask}); }

void Pio::detach(PinListener* l) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const Attached& a) { return a.l == l; }),
                     listeners_.end());
}

void Pio::evaluate() {
    // A listener that drives a line in answer re-enters here: finish this
    // round first, then evaluate again, so edges are told in order.
    if (evaluating_) {
        again_ = true;
        return;
    }
    evaluating_ = true;
    do {
        again_ = false;
        uint32_t out = mode_ & ~dir_;      // PIO outputs
        uint32_t periph = ~mode_ & ~dir_;  // normal function
        uint32_t level = 0xFFFFFFFFu;      // pull-ups and idle lines read high
        // Each step can only clear bits, so a single low wins: an output latched at 1 still reads
        // 0 while a driver pulls it.
        level &= ~(out & ~data_);
        level &= ~(periph & ~periph_level_);
        level &= ~pulled_any_;
        uint32_t changed = level ^ levels_;
        levels_ = level;
        // Goes by index because on_pins may attach another listener, which can move the vector's
        // storage.
        if (changed)
            for (size_t i = 0; i < listeners_.size(); ++i)
                if (listeners_[i].mask & changed) listeners_[i].l->on_pins(level, changed);
    } while (again_);
    evaluating_ = false;
}

}  // namespace sim
