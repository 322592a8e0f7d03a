/*
 * Collects serial bits from pin callbacks and, when LOAD rises, takes the last 16 as one frame
 * that sets a register. segments works out what a position shows from the registers at the time of
 * the call, so a new decode or shutdown setting affects digits already stored. text turns those
 * segments into characters through glyph.
 */
#include "sim/chips/max7219.h"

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
    regs_.fill(0);
    shift_ = 0;
    bits_ = 0;
}

void Max7219::on_pins(uint32_t levels, uint32_t changed) {
    // The clock is handled before LOAD, so a bit clocked in the same call still belongs to the
    // frame.
    if ((changed >> clk_) & 1 && (levels >> clk_) & 1) {
        shift_ = uint16_t(shift_ << 1 | ((levels >> din_) & 1));
        ++bits_;
    }
    if ((changed >> load_) & 1 && (levels >> load_) & 1) {
        uint16_t frame = shift_;
        frames_.push_back(frame);
        bits_ = 0;
        int address = (frame >> 8) & 0xF;  // D15..D12 are ignored
        uint8_t data = uint8_t(frame);
        // These addresses change no register, but the frame has already been recorded.
        if (address == kNoOp || address == 0xD || address == 0xE) return;
        bool changed_reg = regs_[address] != data;
        regs_[address] = data;
        if (changed_reg && on_change) on_change();
    }
}

uint8_t Max7219::segments(int position) const {
    if (position < 1 || position > 8) return 0;
    // The order matters: display test overrides shutdown and the scan limit.
    if (display_test()) return 0xFF;
    if (shutdown() || position - 1 > scan_limit()) return 0;
    uint8_t d = regs_[position];
    // Bit 7 is the point and bypasses the font: 0x85 gives 0x80 | 0x5B = 0xDB.
    if (decode_mode() & (1u << (position - 1))) return uint8_t((d & 0x80) | kCodeB[d & 0xF]);
    return d;
}

char Max7219::glyph(uint8_t s) {
    // Segment patterns that read as a character (without the point).
    static constexpr struct {
        uint8_t segments;
        char c;
    } kGlyphs[] = {
        {0x7E, '0'}, {0x30, '1'}, {0x6D, '2'}, {0x79, '3'}, {0x33, '4'}, {0x5B, '5'}, {0x5F, '6'}, {0x72, '7'},
        {0x70, '7'}, {0x7F, '8'}, {0x73, '9'}, {0x7B, '9'}, {0x77, 'A'}, {0x1F, 'b'}, {0x4E, 'C'}, {0x0D, 'c'},
        {0x3D, 'd'}, {0x4F, 'E'}, {0x47, 'F'}, {0x37, 'H'}, {0x0E, 'L'}, {0x67, 'P'}, {0x3E, 'U'}, {0x1D, 'o'},
        {0x05, 'r'}, {0x15, 'n'}, {0x0F, 't'}, {0x08, '_'}, {0x01, '-'}, {0x00, ' '},
    };
    // The point is masked off here; text adds it as a separate '.'.
    for (const auto& g : kGlyphs)
        if (g.segments == (s & 0x7F)) return g.c;
    return '?';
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
