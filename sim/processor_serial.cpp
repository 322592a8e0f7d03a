/*
 * Emulates a serial port's registers over virtual time. A byte written for transmission waits in
 * tx_hold_ until start_shift() can send it as one frame, whose delivery is scheduled for the
 * frame's end; shift_done() then starts the next held byte. line_receive() turns an incoming frame
 * into rx_data_ and status bits. The interrupt request is worked out again from this state after
 * it changes.
 */
#include "sim/processor_serial.h"

namespace sim {

namespace {
int parity_of(uint32_t v) { return __builtin_popcount(v) & 1; }
}  // namespace

ProcessorSerial::ProcessorSerial(Machine& m, uint16_t base, Irq irq) : m_(m), base_(base), irq_(irq) {
    m.map_io(base, uint16_t(base + 9), this);
    reset();
}

void ProcessorSerial::reset() {
    control_ = 0;
    status_ = 0;
    divisor_ = 0;
    tx_full_ = shifting_ = false;
    update_irq();
}

void ProcessorSerial::connect(LineEnd* end) {
    end_ = end;
    if (end) end->connect(this);
}

Time ProcessorSerial::bit_time() const {
    // A divisor of 0 counts as 65536, so reset leaves the slowest rate.
    uint32_t d = divisor_ ? divisor_ : 0x10000;
    return Time(d) * 16 * m_.clock_period();
}

// The parity bit is included: mode 1 with parity on leaves 7 data bits.
int ProcessorSerial::frame_bits() const {
    switch (control_ & kModeMask) {
    case 3:
        return 9;
    case 4:
        return 7;
    default:
        return 8;
    }
}

uint16_t ProcessorSerial::io_read(uint16_t port, bool word) {
    uint16_t v = 0;
    switch ((port - base_) & ~1) {
    case 0:
        v = control_;
        break;
    case 2:
        v = uint16_t(status_ | (tx_full_ ? 0 : kTxReady) | (cts_ ? kCts : 0));
        break;
    case 4:
        v = tx_hold_;
        break;
    case 6:
        v = rx_data_;
        // Frees the receiver for the next byte; error and break bits stay until a status write or
        // reset.
        status_ &= ~kRxReady;
        update_irq();
        break;
    case 8:
        v = divisor_;
        break;
    }
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void ProcessorSerial::io_write(uint16_t port, uint16_t value, bool word) {
    (void)word;
    switch ((port - base_) & ~1) {
    case 0:
        control_ = value;
        // Setting kTxOn or clearing kHwFlow can release a byte that was held back.
        if (!tx_full_ && !shifting_) break;
        start_shift();
        break;
    case 2:
        // Written zeros clear the error and break bits; the rest is status.
        status_ &= uint16_t(value | ~0x0638);
        break;
    case 4:
        tx_hold_ = value;
        tx_full_ = true;
        start_shift();
        break;
    case 8:
        divisor_ = value;
        break;
    }
    update_irq();
}

void ProcessorSerial::start_shift() {
    if (shifting_ || !tx_full_ || !(control_ & kTxOn)) return;
    if ((control_ & kHwFlow) && !cts_) return;
    tx_shift_ = tx_hold_;
    tx_full_ = false;
    shifting_ = true;
    int bits = frame_bits();
    uint32_t data = tx_shift_;
    if (control_ & kParityOn) {
        // The parity bit takes the frame's last bit.
        uint32_t low = data & ((1u << (bits - 1)) - 1);
        // Even parity makes the count of ones even: in mode 1, 0x43 has three ones, so p is 1 and
        // 0xC3 goes out; odd parity sends 0x43.
        int p = parity_of(low) ^ ((control_ & kEvenParity) ? 0 : 1);
        data = low | (uint32_t(p) << (bits - 1));
    }
    LineFrame f = make_frame(data, bits, 1, bit_time());
    // The frame is captured by value because it must outlive this call. A byte written before it
    // ends waits in tx_hold_.
    m_.schedule_in(f.duration(), [this, f] { 
        if (end_) end_->on_frame(f);
        shift_done();
    });
    update_irq();
}

void ProcessorSerial::shift_done() {
    shifting_ = false;
    start_shift();
    update_irq();
}

void ProcessorSerial::line_receive(const LineFrame& f) {
    if (!(control_ & kRxOn)) return;
    int bits = frame_bits();
    Received r = sample_frame(f, bit_time(), bits);
    if (r.brk) {
        status_ |= kBreak;
    } else {
        if (r.framing_error) status_ |= kFramingErr;
        if (control_ & kParityOn) {
            uint32_t low = r.data & ((1u << (bits - 1)) - 1);
            int p = parity_of(low) ^ ((control_ & kEvenParity) ? 0 : 1);
            if (int((r.data >> (bits - 1)) & 1) != p) status_ |= kParityErr;
        }
        // The unread byte is kept and the new one is lost.
        if (status_ & kRxReady) {
            status_ |= kOverrun;
        } else {
            rx_data_ = uint16_t(r.data);
            status_ |= kRxReady;
        }
    }
    update_irq();
}

void ProcessorSerial::line_cts(bool active) {
    cts_ = active;
    start_shift();
    update_irq();
}

void ProcessorSerial::update_irq() {
    // The request is a level: with kTxInt set it stays up as long as the holding register is
    // empty.
    bool req = ((control_ & kRxInt) && (status_ & kRxReady)) || ((control_ & kTxInt) && !tx_full_) ||
               ((control_ & kStatusInt) && (status_ & 0x0638));
    m_.pic().set_line(irq_, req);
}

}  // namespace sim
