#include "lib/core/led.h"

#include "hal/hal.h"
#include "lib/core/pio.h"

namespace {
constexpr uint16_t kPioData = 0xFF74;  // data register of pins 0..15
constexpr uint16_t kDin = 0x0020;      // PIO5
constexpr uint16_t kLoad = 0x0040;     // PIO6
constexpr int kBlank = 16;

// A value beyond the table shows blank rather than reading past it.
uint8_t pattern_of(int value) { return ShowData[(value >= 0 && value < 19) ? value : kBlank]; }
}  // namespace

const uint8_t ShowData[19] = {0x7E, 0x30, 0x6D, 0x79, 0x33, 0x5B, 0x5F, 0x72, 0x7F, 0x73,
                              0x77, 0x1F, 0x4E, 0x3D, 0x4F, 0x47, 0x00, 0x01, 0x80};

void LedOn() { SetPio(LedPin, 0); }

void LedOff() { SetPio(LedPin, 1); }

void WRITE_TO_7219(uint8_t reg, uint8_t data) {
    uint16_t frame = uint16_t(reg << 8 | data);
    for (int bit = 15; bit >= 0; --bit) {
        // Only the DIN change is guarded: a handler may run between bits.
        uint16_t flags = hal_save_disable();
        uint16_t v = hal_inw(kPioData);
        v = (frame >> bit) & 1 ? uint16_t(v | kDin) : uint16_t(v & ~kDin);
        hal_outw(kPioData, v);
        hal_restore(flags);
        ClockHighLow();  // the chip samples DIN on the rising edge
    }
    uint16_t flags = hal_save_disable();
    uint16_t v = hal_inw(kPioData);
    v = uint16_t(v & ~kLoad);
    hal_outw(kPioData, v);
    v = uint16_t(v | kLoad);
    hal_outw(kPioData, v);  // the rising LOAD edge latches the frame
    hal_restore(flags);
}

void Init5DigitLed() {
    WRITE_TO_7219(0x0C, 1);  // normal operation
    WRITE_TO_7219(0x0F, 0);  // display test off
    WRITE_TO_7219(0x09, 0);  // no decode
    WRITE_TO_7219(0x0A, 7);  // intensity
    WRITE_TO_7219(0x0B, 4);  // scan digits 0 to 4
}

void SHOW5DIGITLED(int position, int value) { WRITE_TO_7219(uint8_t(position), pattern_of(value)); }

void SHOW5DIGITLEDWITHDOT(int position, int value) {
    WRITE_TO_7219(uint8_t(position), uint8_t(pattern_of(value) | 0x80));
}

void Set5DigitLedIntensity(int level) { WRITE_TO_7219(0x0A, uint8_t(level & 15)); }

void Show5DigitLedRaw(int position, int pattern) { WRITE_TO_7219(uint8_t(position), uint8_t(pattern)); }
