/*
 * Models a board's inputs and output latch as one bus device. Callers and the panel work in
 * channel numbers, the bus in port bits, and the two conversion functions translate between them
 * through the line masks. Input levels are not stored but worked out at each read from the
 * switched-on channels and the looped-back outputs. Changes of outputs or switched inputs are
 * reported through on_change.
 */
#include "sim/boards/dio_board.h"

#include <bit>

namespace sim {

uint16_t dio_channels_to_bits(uint16_t lines, uint16_t channels) {
    uint16_t bits = 0;
    for (int b = 0, k = 0; b < 16; ++b)
        if (lines & (1u << b)) {
            if (channels & (1u << k)) bits = uint16_t(bits | 1u << b);
            ++k;
        }
    return bits;
}

uint16_t dio_bits_to_channels(uint16_t lines, uint16_t bits) {
    uint16_t channels = 0;
    for (int b = 0, k = 0; b < 16; ++b)
        if (lines & (1u << b)) {
            if (bits & (1u << b)) channels = uint16_t(channels | 1u << k);
            ++k;
        }
    return channels;
}

DioBoard::DioBoard(Machine& m, const DioBoardConfig& cfg) : cfg_(cfg) {
    auto map = [&](int port, bool word) {
        if (port >= 0) m.map_io(uint16_t(port), uint16_t(port + (word ? 1 : 0)), this);
    };
    // Both sides may share one port: reads are checked against the input port and writes against
    // the output port.
    map(cfg.di_port, cfg.di_word);
    map(cfg.do_port, cfg.do_word);
    m.on_reset([this] { reset(); });
}

int DioBoard::di_count() const { return std::popcount(cfg_.di_lines); }
int DioBoard::do_count() const { return std::popcount(cfg_.do_lines); }

uint16_t DioBoard::outputs() const { return dio_bits_to_channels(cfg_.do_lines, latch_); }

uint16_t DioBoard::input_levels() const {
    // The loop joins equal channel numbers, not equal port bits.
    uint16_t active = uint16_t(on_ | (loop_ & outputs()));
    return uint16_t(~dio_channels_to_bits(cfg_.di_lines, active));
}

uint16_t DioBoard::io_read(uint16_t port, bool word) {
    if (cfg_.di_port < 0) return word ? 0xFFFF : 0xFF;
    int offset = port - cfg_.di_port;
    int width = cfg_.di_word ? 2 : 1;
    if (offset < 0 || offset >= width) return word ? 0xFFFF : 0xFF;  // the output side reads nothing
    uint16_t v = uint16_t(input_levels() >> (8 * offset));
    if (!cfg_.di_word) v |= 0xFF00;
    return word ? v : uint16_t(v & 0xFF);
}

void DioBoard::io_write(uint16_t port, uint16_t value, bool word) {
    if (cfg_.do_port < 0) return;
    int offset = port - cfg_.do_port;
    int width = cfg_.do_word ? 2 : 1;
    if (offset < 0 || offset >= width) return;  // the input side takes no writes
    uint16_t old = latch_;
    if (!cfg_.do_word) {
        latch_ = uint16_t(value & 0xFF);
    } else if (word && offset == 0) {
        latch_ = value;
    } else {
        // A byte access reaches one half of the word register.
        int shift = 8 * offset;
        latch_ = uint16_t((latch_ & ~(0xFF << shift)) | (value & 0xFF) << shift);
    }
    ++writes_;
    // A write that alters only bits without a line is counted but reports no change.
    if (dio_bits_to_channels(cfg_.do_lines, old) != outputs()) changed();
}

void DioBoard::reset() {
    uint16_t old = outputs();
    latch_ = 0;
    if (old) changed();
}

void DioBoard::set_inputs_on(uint16_t channels) {
    // Channels the board lacks are dropped before the comparison, so with five inputs 0x25 becomes
    // 0x05.
    channels = uint16_t(channels & ((1u << di_count()) - 1));
    if (channels == on_) return;
    on_ = channels;
    changed();
}

void DioBoard::set_loop(uint16_t channels) { loop_ = channels; }

void DioBoard::changed() {
    if (on_change) on_change();
}

namespace {
std::string lamps(uint16_t on, int n) {
    std::string s = "[";
    for (int k = 0; k < n; ++k) s += (on >> k) & 1 ? '*' : '.';
    return s + "]";
}
}  // namespace

std::string DioBoard::render() const {
    std::string s = cfg_.name;
    int ni = di_count(), no = do_count();
    if (ni) {
        // Taken from the levels rather than from on_, so inputs pulled low by the loop show as on.
        uint16_t active = dio_bits_to_channels(cfg_.di_lines, uint16_t(~input_levels()));
        s += "  DI 0-" + std::to_string(ni - 1) + " " + lamps(active, ni);
    }
    if (no)
        s += std::string(cfg_.relays ? "  relays 0-" : "  DO 0-") + std::to_string(no - 1) + " " + lamps(outputs(), no);
    return s;
}

}  // namespace sim
