/*
 * Rebuilds a display driver's registers from raw pin levels and turns them into lit segments and
 * readable text. Pin changes arrive in on_pins, which shifts a bit in when the clock rises and
 * commits the frame when load rises. The drawing side, segments and text, only reads the
 * registers, and on_change runs after a frame has altered one of them.
 */
#include "sim/max7219.h"

namespace sim {

namespace {
// Code-B font: 0-9, '-', E, H, L, P, blank.
constexpr uint8_t kCodeB[16] = {0x7E, 0x30, 0x6D, 0x79, 0x33, 0x5B, 0x5F, 0x70,
                                0x7F, 0x7B, 0x01, 0x4F, 0x37, 0x0E, 0x67, 0x00};
}  // namespace

Max7219::Max7219(Pio& pio, int din, int load, int clk) : din_(din), load_(load), clk_(clk) {
    pio.attach(this, (1u << din) | (1u << load) | (1u << clk));
    power_up();
}

void Max7219::power_up() {
    for (uint8_t& r : regs_) r = 0;
    shift_ = 0;
    bits_ = 0;
}

void Max7219::on_pins(uint32_t levels, uint32_t changed) {
    // The clock comes before load, so when both rise in one change the new bit still belongs to
    // the frame latched below.
    if ((changed >> clk_) & 1 && (levels >> clk_) & 1) {
        // Only the last 16 bits count, as older ones fall off the top. Bits come highest first:
        // 0x0A05 stores 0x05 in register 0xA.
        shift_ = uint16_t(shift_ << 1 | ((levels >> din_) & 1));
        ++bits_;
    }
    if ((changed >> load_) & 1 && (levels >> load_) & 1) {
        uint16_t frame = shift_;
        frames_.push_back(frame);
        bits_ = 0;
        int address = (frame >> 8) & 0xF;  // D15..D12 are ignored
        uint8_t data = uint8_t(frame);
        if (address == kNoOp || address == 0xD || address == 0xE) return;
        bool changed_reg = regs_[address] != data;
        regs_[address] = data;
        // Rewriting a register with the value it already holds stays silent.
        if (changed_reg && on_change) on_change();
    }
}

uint8_t Max7219::segments(int position) const {
    if (position < 1 || position > 8) return 0;
    // The test mode is checked first, so it lights even digits that shutdown or the scan limit
    // would blank.
    if (display_test()) return 0xFF;
    if (shutdown() || position - 1 > scan_limit()) return 0;
    uint8_t d = regs_[position];
    // Bit 7 bypasses the font: 0x85 decodes to 0x80 | 0x5B = 0xDB, a 5 with its point.
    if (decode_mode() & (1u << (position - 1))) return uint8_t((d & 0x80) | kCodeB[d & 0xF]);
    return d;
}

char Max7219::glyph(uint8_t s) {
    switch (s & 0x7F) {
    case 0x7E: return '0';
    case 0x30: return '1';
    case 0x6D: return '2';
    case 0x79: return '3';
    case 0x33: return '4';
    case 0x5B: return '5';
    case 0x5F: return '6';
    case 0x72: case 0x70: return '7';
    case 0x7F: return '8';
    case 0x73: case 0x7B: return '9';
    case 0x77: return 'A';
    case 0x1F: return 'b';
    case 0x4E: return 'C';
    case 0x0D: return 'c';
    case 0x3D: return 'd';
    case 0x4F: return 'E';
    case 0x47: return 'F';
    case 0x37: return 'H';
    case 0x0E: return 'L';
    case 0x67: return 'P';
    case 0x3E: return 'U';
    case 0x1D: return 'o';
    case 0x05: return 'r';
    case 0x15: return 'n';
    case 0x0F: return 't';
    case 0x08: return '_';
    case 0x01: return '-';
    case 0x00: return ' ';
    default: return '?';
    }
}

std::string Max7219::text() const {
    std::string s;
    for (int p = 1; p <= kPositions; ++p) {
        uint8_t seg = segments(p);
        s += glyph(seg);
        if (seg & 0x80) s += '.';
    }
    return s;
}

}  // namespace sim
