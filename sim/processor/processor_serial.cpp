/*
 * Simulates one serial port with its DMA, modem and interrupt lines. A written byte waits in
 * tx_hold_, moves to the shift register when the settings and CTS allow, and reaches the far end
 * as one whole frame when its time on the line is over. A waiting byte is tried again on a control
 * write, at the end of a frame and on a CTS change. update derives the DMA request, RTS and the
 * interrupt line from the registers, so code that changes control_, status_ or tx_full_ has to
 * call it afterwards.
 */
#include "sim/processor/processor_serial.h"

#include "sim/processor/dma.h"

namespace sim {

namespace {
int parity_of(uint32_t v) { return __builtin_popcount(v) & 1; }
}  // namespace

ProcessorSerial::ProcessorSerial(Machine& m, uint16_t base, Irq irq) : m_(m), base_(base), irq_(irq) {
    m.map_io(base, uint16_t(base + 9), this);
    reset();
    m.on_reset([this] { reset(); });
}

void ProcessorSerial::reset() {
    // An id of 0 means no frame is under way. Without the cancel, a frame begun before the reset
    // would still reach the far end.
    if (shift_event_) m_.cancel(shift_event_);
    shift_event_ = 0;
    control_ = 0;
    status_ = 0;
    divisor_ = 0;
    tx_hold_ = tx_shift_ = rx_data_ = 0;
    tx_full_ = shifting_ = false;
    update();
}

void ProcessorSerial::connect(LineEnd* end) {
    end_ = end;
    if (!end) return;
    end->connect(this);
    // on_rts otherwise comes only with a change, so a new far end is told the present state here.
    if (rts_pin_ >= 0) {
        rts_told_ = rts_active();
        end->on_rts(rts_told_);
    }
}

// Both lines are active low: a pin at 0 means active.
void ProcessorSerial::attach_modem_pins(Pio& pio, int rts_pin, int cts_pin) {
    pio_ = &pio;
    rts_pin_ = rts_pin;
    cts_pin_ = cts_pin;
    cts_driver_ = pio.add_driver();
    // Until a far end says otherwise the line's CTS is active.
    pio.drive(cts_driver_, cts_pin_, false);
    pio.attach(this, (1u << rts_pin) | (1u << cts_pin));
    update_rts();
    rts_told_ = rts_active();
}

Time ProcessorSerial::bit_time() const {
    // A divisor of 0 counts as 65536. At 40 MHz a divisor of 130 makes a bit 130 * 16 * 25 ns = 52
    // us, about 19200 baud.
    uint32_t d = divisor_ ? divisor_ : 0x10000;
    return Time(d) * 16 * m_.clock_period();
}

// The count includes the parity bit when parity is on: mode 4 then carries six data bits and the
// parity bit.
int ProcessorSerial::frame_bits() const {
    switch (control_ & kModeMask) {
        case 2:
        case 3:
            return 9;
        case 4:
            return 7;
        default:
            return 8;
    }
}

bool ProcessorSerial::cts_active() const {
    if (cts_pin_ >= 0) return !pio_->level(cts_pin_);
    return cts_;
}

bool ProcessorSerial::rts_active() const {
    if (rts_pin_ >= 0) return !pio_->level(rts_pin_);
    return true;
}

int ProcessorSerial::rx_dma_channel() const {
    // Bits 13-15: 010 receive on channel 0 (transmit on 1), 011 receive on 1,
    // 100 receive on channel 0, 101 receive on 1; the others receive by interrupt.
    switch ((control_ & kDmaMask) >> 13) {
        case 2:
        case 4:
            return 0;
        case 3:
        case 5:
            return 1;
        default:
            return -1;
    }
}

uint16_t ProcessorSerial::status() const {
    // Transmit-ready and CTS are worked out at each read; status_ stores only receive-ready and
    // the error and break bits.
    return uint16_t(status_ | (tx_full_ ? 0 : kTxReady) | (cts_active() ? kCts : 0));
}

uint16_t ProcessorSerial::io_read(uint16_t port, bool word) {
    uint16_t v = 0;
    switch ((port - base_) & ~1) {
        case 0:
            v = control_;
            break;
        case 2:
            v = status();
            break;
        case 4:
            v = tx_hold_;
            break;
        case 6:
            v = rx_data_;
            // Reading either half takes the byte. update then drops the receive request and, under
            // hardware flow control, makes RTS active again.
            status_ &= ~kRxReady;
            update();
            break;
        case 8:
            v = divisor_;
            break;
    }
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void ProcessorSerial::io_write(uint16_t port, uint16_t value, bool word) {
    bool high = !word && (port & 1);
    // A byte write keeps the other half: 0x56 written to the odd port turns 0x1234 into 0x5634.
    auto merge = [&](uint16_t old) {
        if (word) return value;
        return high ? uint16_t((old & 0x00FF) | (value << 8)) : uint16_t((old & 0xFF00) | (value & 0xFF));
    };
    switch ((port - base_) & ~1) {
        case 0:
            control_ = merge(control_);
            update_rts();
            // The write may have turned the transmitter on, or flow control off, while a byte was
            // waiting.
            start_shift();
            break;
        case 2: {
            // Written zeros clear the error and break bits; the rest is status.
            uint16_t v = merge(status());
            // The AND can only clear bits, so written ones set nothing. After a byte write the
            // other half holds the current status, and its error bits stay.
            status_ &= uint16_t(v | ~kErrors);
            break;
        }
        case 4:
            tx_hold_ = merge(tx_hold_);
            tx_full_ = true;
            // With the shifter idle the byte moves on at once, and the holding register is free
            // for a second one.
            start_shift();
            break;
        case 8:
            divisor_ = merge(divisor_);
            break;
    }
    update();
}

void ProcessorSerial::start_shift() {
    if (shifting_ || !tx_full_ || !(control_ & kTxOn)) return;
    // CTS counts only at the start of a frame; one already under way is finished.
    if ((control_ & kHwFlow) && !cts_active()) return;
    tx_shift_ = tx_hold_;
    tx_full_ = false;
    shifting_ = true;
    // The frame is formed from the control register as it is when the byte
    // moves into the shift register.
    int bits = frame_bits();
    uint32_t data = tx_shift_ & ((1u << bits) - 1);
    if (control_ & kParityOn) {
        // Parity replaces the top bit. For 0x41 in 8 bits, with two ones, even parity sends 0x41
        // and odd parity 0xC1.
        uint32_t low = data & ((1u << (bits - 1)) - 1);
        int p = parity_of(low) ^ ((control_ & kEvenParity) ? 0 : 1);
        data = low | (uint32_t(p) << (bits - 1));
    }
    LineFrame f = make_frame(data, bits, 1, bit_time());
    shift_event_ = m_.schedule_in(f.duration(), [this, f] {
        // The event is spent, so its id is dropped before the far end or shift_done can act.
        // shifting_ stays true during on_frame, so a byte written in answer waits its turn.
        shift_event_ = 0;
        if (end_) end_->on_frame(f);
        shift_done();
    });
    update();
}

void ProcessorSerial::shift_done() {
    shifting_ = false;
    // A waiting byte starts at this same instant, so frames follow each other without a gap.
    start_shift();
    update();
}

void ProcessorSerial::line_receive(const LineFrame& f) {
    if (!(control_ & kRxOn)) return;
    int bits = frame_bits();
    Time bt = bit_time();
    // Sampled with this port's own bit time and length, whatever the sender used.
    Received r = sample_frame(f, bt, bits);
    if (r.brk) {
        // A break delivers a zero byte with the break flags; a break of two
        // frames or more is a long one.
        status_ |= kBreakShort;
        // A frame is bits + 2 long with its start and stop bits, so with 8 bits the limit is 20 of
        // this port's bit times. The short flag stays set as well.
        if (f.brk && f.bit_time * (f.count + 1) >= 2 * bt * Time(bits + 2)) status_ |= kBreakLong;
        r.data = 0;
    } else {
        // Error bits add up over frames until the program writes zeros or the port is reset. The
        // byte is delivered all the same.
        if (r.framing_error) status_ |= kFramingErr;
        if (control_ & kParityOn) {
            uint32_t low = r.data & ((1u << (bits - 1)) - 1);
            int p = parity_of(low) ^ ((control_ & kEvenParity) ? 0 : 1);
            if (int((r.data >> (bits - 1)) & 1) != p) status_ |= kParityErr;
        }
    }
    // A byte not yet read is overwritten by the new one.
    if (status_ & kRxReady) status_ |= kOverrun;
    rx_data_ = uint16_t(r.data);
    status_ |= kRxReady;
    update();
}

void ProcessorSerial::line_cts(bool active) {
    if (cts_driver_ >= 0) {
        pio_->drive(cts_driver_, cts_pin_, !active);  // on_pins follows
        return;
    }
    cts_ = active;
    start_shift();
    update();
}

void ProcessorSerial::on_pins(uint32_t levels, uint32_t changed) {
    (void)levels;
    if (cts_pin_ >= 0 && (changed & (1u << cts_pin_))) start_shift();
    if (rts_pin_ >= 0 && (changed & (1u << rts_pin_))) {
        bool a = rts_active();
        // Tells the far end only of a state it has not been told already.
        if (a != rts_told_) {
            rts_told_ = a;
            if (end_) end_->on_rts(a);
        }
    }
}

void ProcessorSerial::update_rts() {
    if (rts_pin_ < 0) return;
    // In hardware flow control RTS says whether the receive register is free.
    bool active = !(control_ & kHwFlow) || !(status_ & kRxReady);
    // This reaches the line only while the pin is in its normal function; a program can also work
    // RTS as a PIO output, and rts_active follows the real level in both cases.
    pio_->peripheral_drive(rts_pin_, !active);
}

void ProcessorSerial::update() {
    int ch = rx_dma_channel();
    bool drq = ch >= 0 && (status_ & kRxReady);
    if (dma_ && (drq != drq_ || ch != drq_channel_)) {
        // When the program switches channels with a request raised, the old channel's request must
        // be withdrawn or it would stay up.
        if (drq_ && drq_channel_ >= 0 && drq_channel_ != ch) dma_->set_request(drq_channel_, false);
        if (ch >= 0) dma_->set_request(ch, drq);
    }
    drq_ = drq;
    drq_channel_ = ch;
    update_rts();
    // A receive DMA channel takes the place of the receive interrupt.
    bool rx = ch < 0 && (control_ & kRxInt) && (status_ & kRxReady);
    // This holds as long as the holding register is empty, so enabling it with nothing to send
    // raises the interrupt at once.
    bool tx = (control_ & kTxInt) && !tx_full_;
    bool st = (control_ & kStatusInt) && (status_ & kErrors);
    // The three causes share one line, which falls only when none is left.
    m_.pic().set_line(irq_, rx || tx || st);
}

}  // namespace sim
