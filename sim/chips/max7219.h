// Stands for the MAX7219 serial-input LED display driver of the controller's
// five-digit display: DIN, LOAD and CLK on PIO lines. Data enters a 16-bit
// shift register on each rising CLK edge; a rising LOAD edge latches its
// last 16 bits (D11..D8 register address, D7..D0 data). Power-up leaves every
// control register cleared, so the chip is in shutdown with the display blank;
// a processor reset does not reach the chip, whose registers stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

class Max7219 : public PinListener {
public:
    enum Reg : uint8_t {
        kNoOp = 0x0,
        kDigit0 = 0x1,  // 0x1..0x8: digits 0..7 (the display's positions 1..5)
        kDecodeMode = 0x9,
        kIntensity = 0xA,
        kScanLimit = 0xB,
        kShutdown = 0xC,
        kDisplayTest = 0xF,
    };
    static constexpr int kPositions = 5;  // digits wired on this controller

    static constexpr int kRegisters = 16;

    Max7219(Pio& pio, int din = 5, int load = 6, int clk = 26);
    void power_up();
    // The registers as a whole, to carry them where the chip's supply stays up.
    std::array<uint8_t, kRegisters> registers() const { return regs_; }
    void set_registers(const std::array<uint8_t, kRegisters>& r) { regs_ = r; }
    void on_pins(uint32_t levels, uint32_t changed) override;

    // Register contents as latched.
    uint8_t reg(int address) const { return regs_[address & 0xF]; }
    uint8_t digit(int position) const { return regs_[position & 0xF]; }  // register 1..8
    bool shutdown() const { return !(regs_[kShutdown] & 1); }
    bool display_test() const { return regs_[kDisplayTest] & 1; }
    int intensity() const { return regs_[kIntensity] & 0xF; }
    int scan_limit() const { return regs_[kScanLimit] & 0x7; }
    uint8_t decode_mode() const { return regs_[kDecodeMode]; }
    // What position 1..8 lights now (bit 7 DP, bits 6..0 segments A..G):
    // blank in shutdown or beyond the scan limit, all on in display test,
    // the code-B font for digits in decode mode.
    uint8_t segments(int position) const;
    // The positions 1..5 as characters, each followed by '.' when its point
    // is lit, e.g. "000A.E."; a pattern that is no character shows as '?'.
    std::string text() const;
    static char glyph(uint8_t segments);

    // Every frame latched, in order, and the bits shifted since the last latch.
    const std::vector<uint16_t>& frames() const { return frames_; }
    void clear_frames() { frames_.clear(); }
    int bits_since_latch() const { return bits_; }

    // Called after each latched frame that changed a register.
    std::function<void()> on_change;

private:
    int din_, load_, clk_;
    std::array<uint8_t, kRegisters> regs_{};
    uint16_t shift_ = 0;
    int bits_ = 0;
    std::vector<uint16_t> frames_;
};

}  // namespace sim
