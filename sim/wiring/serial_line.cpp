#include "sim/wiring/serial_line.h"

namespace sim {

LineFrame make_frame(uint32_t data, int data_bits, int stop_bits, Time bit_time) {
    LineFrame f;
    uint32_t mask = data_bits >= 32 ? ~0u : ((1u << data_bits) - 1);
    f.bits = (data & mask) | (((1u << stop_bits) - 1) << data_bits);
    f.count = uint8_t(data_bits + stop_bits);
    f.bit_time = bit_time;
    return f;
}

LineFrame make_break(Time bit_time, int bits) {
    LineFrame f;
    f.count = uint8_t(bits);
    f.bit_time = bit_time;
    f.brk = true;
    return f;
}

static int level_at(const LineFrame& f, Time t) {
    if (f.brk) return 0;
    uint64_t k = t / f.bit_time;
    if (k == 0) return 0;       // start bit
    if (k > f.count) return 1;  // idle after the frame
    return (f.bits >> (k - 1)) & 1;
}

Received sample_frame(const LineFrame& f, Time rx_bit_time, int data_bits) {
    // A receiver samples in the middle of each of its own bit times,
    // counting from the falling edge of the start bit.
    Received r;
    if (rx_bit_time == f.bit_time && !f.brk && data_bits < 31) {
        // The same bit time: each sample falls in the middle of the sender's
        // bit, and beyond the frame the idle line reads 1.
        uint32_t line = f.bits | (f.count >= 32 ? 0 : ~0u << f.count);
        r.data = line & ((1u << data_bits) - 1);
        bool stop = (line >> data_bits) & 1;
        r.framing_error = !stop;
        r.brk = r.data == 0 && !stop;
        return r;
    }
    bool all_zero = true;
    for (int i = 0; i < data_bits; ++i) {
        int b = level_at(f, rx_bit_time + rx_bit_time / 2 + Time(i) * rx_bit_time);
        r.data |= uint32_t(b) << i;
        all_zero = all_zero && b == 0;
    }
    int stop = level_at(f, rx_bit_time + rx_bit_time / 2 + Time(data_bits) * rx_bit_time);
    r.framing_error = stop == 0;
    r.brk = f.brk || (all_zero && stop == 0);
    return r;
}

}  // namespace sim
