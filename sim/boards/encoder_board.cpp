/*
 * Counts encoder edges and presents the counts on the bus for both board generations. Connector
 * changes arrive through set_inputs, which compares the old and new levels after the XOR bit,
 * counts the edge and then handles the index line. Bus accesses are split into bytes, and decode
 * turns either port layout into the same axis and register numbers. Both paths meet in the
 * per-axis state: the setting chosen over the bus decides how the next edge counts.
 */
#include "sim/boards/encoder_board.h"

#include <algorithm>
#include <iterator>

#include "sim/processor/cpu_control.h"
#include "sim/processor/pic.h"

namespace sim {

namespace {
constexpr Irq kIndexLines[3] = {Irq::Int0, Irq::Int1, Irq::Int4};
// Quadrature phase of (A, B): 00, 10, 11, 01 in the forward order.
int phase(bool a, bool b) { return a ? (b ? 2 : 1) : (b ? 3 : 0); }
}  // namespace

EncoderBoard::EncoderBoard(Machine& m, Pic* pic, CpuControl* cpu, const Config& cfg)
    : m_(m), pic_(pic), cpu_(cpu), cfg_(cfg) {
    if (cfg_.axes < 1) cfg_.axes = 1;
    if (cfg_.axes > kMaxAxes) cfg_.axes = kMaxAxes;
    m_.map_io(0x00, 0x1F, this);
    m_.on_reset([this] { reset(); });
}

void EncoderBoard::reset() {
    // The counting logic starts again; the connector's lines and wires are the world's.
    for (int axis = 1; axis <= cfg_.axes; ++axis) {
        Axis& x = ax(axis);
        x.setting = 0;
        x.count = 0;
        std::fill(std::begin(x.bytes), std::end(x.bytes), uint8_t(0));
        x.chatter_phase = false;
        // Without the XOR bit the index line is the connector's again.
        if (pic_) pic_->set_line(kIndexLines[axis - 1], x.c);
    }
    latch_enable_ = latch_state_ = 0;
}

// With no CpuControl the clock counts as running.
bool EncoderBoard::clock_running() const { return !cpu_ || !(cpu_->power_register() & 0x0100); }

bool EncoderBoard::decode(uint16_t port, int* axis, int* reg) const {
    // The same port means different things in the two layouts. Port 7 is byte 0 of axis 2 here,
    // from 6 / 5 + 1 and 6 % 5 = 1, but the control register of axis 2 in the old layout, from 7 /
    // 4 + 1 and 7 % 4 = 3.
    if (cfg_.new_gen) {
        if (port < 0x01 || port > 0x0F) return false;
        *axis = (port - 1) / 5 + 1;
        int r = (port - 1) % 5;  // control, byte 0, 1, 2, 3
        *reg = r;
    } else {
        if (port > 0x0B) return false;
        *axis = port / 4 + 1;
        int r = port % 4;  // byte 0, 1, 2, control
        *reg = r == 3 ? 0 : r + 1;
    }
    // On a two-axis board the ports of axis 3 decode to nothing.
    return *axis <= cfg_.axes;
}

uint16_t EncoderBoard::io_read(uint16_t port, bool word) {
    uint8_t lo = read_byte(port);
    if (!word) return lo;
    return uint16_t(lo | read_byte(uint16_t(port + 1)) << 8);
}

void EncoderBoard::io_write(uint16_t port, uint16_t value, bool word) {
    write_byte(port, uint8_t(value));
    if (word) write_byte(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t EncoderBoard::read_control(int axis) {
    Axis& x = ax(axis);
    bool inv = x.setting & 1;
    bool c = x.c != inv;
    // Each control read turns the phase over, so reading has a side effect while chatter is on.
    if (x.chatter) {
        c = c != x.chatter_phase;
        x.chatter_phase = !x.chatter_phase;
    }
    // Setting 1 with all connector lines low gives 0x39: the XOR bit plus three inverted lines.
    return uint8_t((x.setting & 7) | (x.a != inv) << 3 | (x.b != inv) << 4 | c << 5);
}

uint8_t EncoderBoard::read_byte(uint16_t port) {
    if (cfg_.new_gen) {
        if (port == 0x00) return cfg_.id;
        if (port == 0x10) return cfg_.cpld;
        if (port == 0x1D && has_latch()) return uint8_t(latch_enable_ | latch_state_ << 4);
    }
    int axis, reg;
    if (!decode(port, &axis, &reg)) return 0xFF;
    if (reg == 0) return read_control(axis);
    Axis& x = ax(axis);
    // The new board returns the latched copy, so four separate byte reads belong to one count even
    // while the axis moves.
    if (cfg_.new_gen) return x.bytes[reg - 1];
    return uint8_t(x.count >> (8 * (reg - 1)));
}

void EncoderBoard::latch_count(Axis& x) {
    for (int i = 0; i < 4; ++i) x.bytes[i] = uint8_t(x.count >> (8 * i));
}

void EncoderBoard::write_byte(uint16_t port, uint8_t v) {
    if (cfg_.new_gen && has_latch()) {
        if (port == 0x1D) {
            // Enables for axes the board lacks are dropped: with two axes the mask is 3.
            latch_enable_ = v & 7 & uint8_t((1 << cfg_.axes) - 1);
            return;
        }
        if (port == 0x1E) {
            // Ones clear and zeros leave alone, so writing 0x02 frees only axis 2.
            latch_state_ &= uint8_t(~v);
            return;
        }
    }
    int axis, reg;
    if (!decode(port, &axis, &reg)) return;
    Axis& x = ax(axis);
    if (reg == 0) {
        uint8_t setting = v & 7;
        // To mode 3 without XOR, the first write of 6 sets the mode and a second write of 6 clears
        // the count.
        if (cfg_.new_gen && setting == x.setting)
            x.count = 0;
        else
            x.setting = setting;
        // The index line as the board sees it may have turned over with the XOR bit.
        bool inv = x.setting & 1;
        // Set directly instead of through index_changed, so a change of the XOR bit cannot latch a
        // count.
        if (pic_) pic_->set_line(kIndexLines[axis - 1], x.c != inv);
        return;
    }
    if (reg != 1) return;
    // The written value is ignored; the write itself is the command. A held index latch keeps the
    // bytes as they are.
    if (!cfg_.new_gen)
        x.count = 0;
    else if (!(latch_state_ >> (axis - 1) & 1))
        latch_count(x);
}

void EncoderBoard::count_edges(Axis& x, bool a0, bool b0, bool a1, bool b1) {
    int step = 0;
    switch ((x.setting >> 1) & 3) {
        case 1:
            // If both lines rise in one call the steps cancel.
            step = (!a0 && a1) - (!b0 && b1);
            break;
        case 2:
            if (!a0 && a1) step = b1 ? -1 : 1;
            break;
        case 3: {
            // Adding 4 keeps the remainder positive: phase 3 to 0 gives 1, a step up, and 0 to 3
            // gives 3, a step down.
            int d = (phase(a1, b1) - phase(a0, b0) + 4) % 4;
            step = d == 1 ? 1 : d == 3 ? -1 : 0;  // two lines at once: no count
            break;
        }
        default:
            break;
    }
    // A step down from 0 wraps to 0xFFFFFF on the old board and 0xFFFFFFFF on the new one.
    x.count = (x.count + uint32_t(step)) & width_mask();
}

void EncoderBoard::index_changed(int axis, bool was, bool now) {
    if (pic_) pic_->set_line(kIndexLines[axis - 1], now);
    uint8_t bit = uint8_t(1 << (axis - 1));
    // The interrupt line above follows the index even with the clock off; only the latch needs the
    // clock.
    if (!was && now && clock_running() && has_latch() && (latch_enable_ & bit) && !(latch_state_ & bit)) {
        latch_count(ax(axis));
        latch_state_ |= bit;
    }
}

void EncoderBoard::set_inputs(int axis, bool a, bool b, bool c) {
    if (axis < 1 || axis > cfg_.axes) return;
    Axis& x = ax(axis);
    bool inv = x.setting & 1;
    // The old levels are taken before the new ones are stored, and both use the same XOR bit.
    bool a0 = x.a != inv, b0 = x.b != inv, c0 = x.c != inv;
    x.a = a;
    x.b = b;
    x.c = c;
    // Counting comes before the index, so a count latched in this call includes this call's edge.
    if (clock_running()) count_edges(x, a0, b0, a != inv, b != inv);
    if (c0 != (c != inv)) index_changed(axis, c0, c != inv);
}

}  // namespace sim
