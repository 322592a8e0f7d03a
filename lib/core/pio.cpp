/*
 * Turns a pin number 0..31 into a register address and a one-bit mask, then changes or reads that
 * bit through a few shared helpers. A pin number outside the range is ignored, and reading one
 * gives 0. The clock calls skip the pin arithmetic and work straight on PIO26's bit. The macro at
 * the end makes the fixed-pin wrappers, which forward to the general calls.
 */
#include "lib/core/pio.h"

#include "hal/hal.h"

uint16_t Pio_HighRam = 32;
uint16_t LedPin = 19;
uint16_t TimerOout0Pin = 10;
uint16_t TimerIn0Pin = 11;
uint16_t TimerOout1Pin = 1;
uint16_t TimerIn1Pin = 0;
uint16_t PIO4Pin = 4;
uint16_t PIO9Pin = 9;
uint16_t PIO14Pin = 14;

namespace {
// Registers of pins 0..15; those of pins 16..31 lie 6 higher.
constexpr uint16_t kMode = 0xFF70;
constexpr uint16_t kDir = 0xFF72;
constexpr uint16_t kData = 0xFF74;
constexpr uint16_t kBankStep = 6;
constexpr uint16_t kClockData = 0xFF7A;
constexpr uint16_t kClockMask = 0x0400;  // PIO26

bool valid(int pin) { return pin >= 0 && pin < 32; }
// Pin 26, for example, has its data bit at 0xFF74 + 6 = 0xFF7A under mask 1 << 10 = 0x0400, the
// same pair the clock constants name.
uint16_t reg(uint16_t low_bank, int pin) { return pin < 16 ? low_bank : uint16_t(low_bank + kBankStep); }
uint16_t mask(int pin) { return uint16_t(1u << (pin & 15)); }

// One bit of a register, changed with interrupts off.
void change_bit(uint16_t port, uint16_t m, bool on) {
    // The earlier interrupt state is restored, not simply switched on, so a caller that already
    // holds interrupts off keeps them off.
    uint16_t flags = hal_save_disable();
    uint16_t v = hal_inw(port);
    hal_outw(port, on ? uint16_t(v | m) : uint16_t(v & ~m));
    hal_restore(flags);
}

// Two writes back to back from one read: the shortest pulse there is.
void pulse(uint16_t port, uint16_t m, bool high_first) {
    uint16_t flags = hal_save_disable();
    uint16_t v = hal_inw(port);
    uint16_t hi = uint16_t(v | m), lo = uint16_t(v & ~m);
    hal_outw(port, high_first ? hi : lo);
    hal_outw(port, high_first ? lo : hi);
    hal_restore(flags);
}
}  // namespace

void SetPioDir(int pin, int mode) {
    if (!valid(pin) || mode < 0 || mode > 3) return;
    // (mode bit, direction bit) for output, input with pull-up, input, normal function
    static const bool kModeBit[4] = {true, false, true, false};
    // Read down the columns: mode 1, for example, clears the mode bit and sets the direction bit.
    static const bool kDirBit[4] = {false, true, true, false};
    uint16_t m = mask(pin);
    // Both registers change under one guard, so no handler finds the pin with a new mode bit and
    // an old direction bit.
    uint16_t flags = hal_save_disable();
    uint16_t port = reg(kMode, pin);
    uint16_t v = hal_inw(port);
    hal_outw(port, kModeBit[mode] ? uint16_t(v | m) : uint16_t(v & ~m));
    port = reg(kDir, pin);
    v = hal_inw(port);
    hal_outw(port, kDirBit[mode] ? uint16_t(v | m) : uint16_t(v & ~m));
    hal_restore(flags);
}

void SetPio(int pin, int value) {
    if (valid(pin)) change_bit(reg(kData, pin), mask(pin), value != 0);
}

void TogglePio(int pin) {
    if (!valid(pin)) return;
    uint16_t port = reg(kData, pin);
    uint16_t flags = hal_save_disable();
    hal_outw(port, uint16_t(hal_inw(port) ^ mask(pin)));
    hal_restore(flags);
}

void SetPioHighLow(int pin) {
    if (valid(pin)) pulse(reg(kData, pin), mask(pin), true);
}

void SetPioLowHigh(int pin) {
    if (valid(pin)) pulse(reg(kData, pin), mask(pin), false);
}

uint16_t GetPio(int pin) {
    if (!valid(pin)) return 0;
    return uint16_t(hal_inw(reg(kData, pin)) & mask(pin));
}

void ClockHigh() { change_bit(kClockData, kClockMask, true); }
void ClockLow() { change_bit(kClockData, kClockMask, false); }
void ClockHighLow() { pulse(kClockData, kClockMask, true); }

// Unlike ClockHighLow, this makes two separate guarded changes, so a handler may run while the
// clock is high and lengthen the pulse further.
void ClockHighLow_1() {
    change_bit(kClockData, kClockMask, true);
    // A one-count delay loop stretches the high time for slower devices.
    volatile int count = 1;
    while (count > 0) count = count - 1;
    change_bit(kClockData, kClockMask, false);
}

#define KELM_PIN_WRAPPERS(n)                             \
    void SetPioDir_##n(int mode) { SetPioDir(n, mode); } \
    void SetPioHigh_##n() { SetPio(n, 1); }              \
    void SetPioLow_##n() { SetPio(n, 0); }               \
    uint16_t GetPio_##n() { return GetPio(n); }

KELM_PIN_WRAPPERS(14)
KELM_PIN_WRAPPERS(4)
KELM_PIN_WRAPPERS(9)
KELM_PIN_WRAPPERS(11)
KELM_PIN_WRAPPERS(1)
KELM_PIN_WRAPPERS(10)
