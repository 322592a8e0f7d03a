/*
 * Register accesses, received frames, modem line changes and scheduled events work on shared FIFO
 * and flag state, then use refresh() to recompute the interrupt cause and drive RTS, DTR and the
 * interrupt output. Changes of settings go through update(), which first has configure() cache
 * depth, trigger levels and bit time. A byte written to THR passes through the transmit ring and
 * start_tx() to a scheduled tx_done(), which hands the frame to the far end or, in loopback, to
 * the receive ring. Calls that come back in while outputs are being told only mark the state stale
 * for a later pass.
 */
#include "sim/chips/uart16550.h"

namespace sim {

namespace {
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrPe = 0x04, kLsrFe = 0x08, kLsrBi = 0x10;
constexpr uint8_t kLsrThre = 0x20, kLsrTemt = 0x40, kLsrFifoErr = 0x80;
}  // namespace

Uart16550::Uart16550(Machine& m, uint16_t base) : m_(m), base_(base) {
    m.map_io(base, uint16_t(base + 7), this);
    // Virtual dispatch stops at this class during construction, so a derived chip has to call its
    // own reset() from its constructor.
    reset();
    // The expansion board's reset line is the processor's. The call reaches the
    // derived chip's reset, as the machine is whole by the time it resets.
    m.on_reset([this] { reset(); });
}

void Uart16550::reset() {
    // Left pending, tx_event_ would still deliver the old frame after the reset.
    if (timeout_event_) m_.cancel(timeout_event_);
    if (tx_event_) m_.cancel(tx_event_);
    timeout_event_ = tx_event_ = 0;
    shifting_ = false;
    ier_ = lcr_ = mcr_ = scr_ = fcr_ = 0;
    dll_ = dlm_ = 0;
    rx_head_ = rx_count_ = rx_errors_ = 0;
    tx_head_ = tx_count_ = 0;
    // thre_ starts false here, unlike in clear_tx(); write_ier() raises it when the interrupt is
    // enabled with the FIFO empty.
    overrun_ = top_reported_ = timeout_ = thre_ = false;
    timeout_deadline_ = 0;
    msr_delta_ = 0;
    rts_held_ = false;
    update();
}

void Uart16550::connect(LineEnd* end) {
    end_ = end;
    if (!end) return;
    end->connect(this);
    // The far end sees the lines as they stand.
    end->on_rts(rts_);
    end->on_dtr(dtr_);
}

Time Uart16550::char_time() const { return bit_time() * Time(1 + data_bits() + (parity_on() ? 1 : 0) + stop_bits()); }

int Uart16550::rx_trigger_level() const {
    if (!fifo_enabled()) return 1;
    static constexpr int kLevels[4] = {1, 4, 8, 14};
    return kLevels[fcr_ >> 6];
}

// ---- bus side ----

uint16_t Uart16550::io_read(uint16_t port, bool word) {
    int off = (port - base_) & 7;
    if (!word) return read_reg(off);
    // A 16-bit access on the byte-wide bus is two byte cycles, low address first.
    uint8_t lo = read_reg(off);
    // The offset wraps, so a word read at offset 7 takes its high byte from offset 0. Both reads
    // have their side effects.
    uint8_t hi = read_reg((off + 1) & 7);
    return uint16_t(lo | hi << 8);
}

void Uart16550::io_write(uint16_t port, uint16_t value, bool word) {
    int off = (port - base_) & 7;
    write_reg(off, uint8_t(value));
    if (word) write_reg((off + 1) & 7, uint8_t(value >> 8));
}

uint8_t Uart16550::read_reg(int off) { return standard_read(off); }
void Uart16550::write_reg(int off, uint8_t v) { standard_write(off, v); }

uint8_t Uart16550::standard_read(int off) {
    bool dlab = lcr_ & kLcrDlab;
    switch (off) {
        case 0:
            return dlab ? dll_ : read_rbr();
        case 1:
            return dlab ? dlm_ : ier_;
        case 2:
            return read_iir();
        case 3:
            return lcr_;
        case 4:
            return mcr_;
        case 5:
            return read_lsr();
        case 6:
            return read_msr();
        default:
            return scr_;
    }
}

void Uart16550::standard_write(int off, uint8_t v) {
    bool dlab = lcr_ & kLcrDlab;
    switch (off) {
        case 0:
            if (!dlab) {
                // A THR write changes no setting, so it skips update(); write_thr() does its own
                // refresh().
                write_thr(v);
                return;
            }
            dll_ = v;
            break;
        case 1:
            if (dlab)
                dlm_ = v;
            else
                write_ier(v);
            break;
        case 2:
            write_fcr(v);
            break;
        case 3:
            lcr_ = v;
            break;
        case 4: {
            // In loopback the outputs feed the modem inputs; their changes show as deltas.
            bool was_cts = cts_in(), was_dsr = dsr_in(), was_ri = ri_in(), was_dcd = dcd_in();
            mcr_ = v & mcr_mask();
            if (was_cts != cts_in()) msr_delta_ |= kMsrDeltaCts;
            if (was_dsr != dsr_in()) msr_delta_ |= kMsrDeltaDsr;
            if (was_ri && !ri_in()) msr_delta_ |= kMsrRingEnded;
            if (was_dcd != dcd_in()) msr_delta_ |= kMsrDeltaDcd;
            // Clearing automatic flow control, or raising RTS in loopback, can open the gate for
            // characters already queued.
            if (!tx_gated()) start_tx();
            break;
        }
        default:
            if (off == 7) scr_ = v;
            catch_up();  // SCR is no setting; LSR and MSR are read-only
            return;
    }
    update();
}

void Uart16550::rx_pop() {
    // Callers make sure the FIFO is not empty. The error count is adjusted first, while rx_top()
    // is still the departing character.
    if (rx_top().err) --rx_errors_;
    rx_head_ = (rx_head_ + 1) & (kFifoMax - 1);
    --rx_count_;
}

uint8_t Uart16550::read_rbr() {
    // Reading an empty FIFO returns the previous character again.
    if (rx_count_) {
        rbr_last_ = rx_top().data;
        rx_pop();
        top_reported_ = false;
        arm_timeout();
    }
    timeout_ = false;
    refresh();
    return rbr_last_;
}

void Uart16550::write_thr(uint8_t v) {
    if (tx_count_ >= depth_) {
        ++counters.tx_dropped;
    } else {
        txf_[(tx_head_ + tx_count_) & (kFifoMax - 1)] = v;
        ++tx_count_;
    }
    // Cleared before start_tx(), which sets it again when the byte goes straight into an idle
    // shifter and the FIFO wants more. In the other order that interrupt would be lost.
    thre_ = false;
    start_tx();
    refresh();
}

void Uart16550::write_ier(uint8_t v) {
    ier_ = v & ier_mask();
    // Enabling the transmitter-empty interrupt while the transmitter wants data raises it.
    if ((ier_ & kIerTxEmpty) && tx_wants_data()) thre_ = true;
    refresh();
}

void Uart16550::write_fcr(uint8_t v) {
    bool was_on = fcr_ & kFcrEnable;
    fcr_ = v;
    // Switching the FIFOs on or off changes the depth, so both rings are emptied; otherwise a
    // count could exceed the new depth.
    if (was_on != bool(v & kFcrEnable)) {
        clear_rx();
        clear_tx();
    }
    if (v & kFcrClearRx) clear_rx();
    if (v & kFcrClearTx) clear_tx();
    update();
}

void Uart16550::clear_rx() {
    rx_head_ = rx_count_ = rx_errors_ = 0;
    timeout_ = false;
    timeout_deadline_ = 0;
    top_reported_ = false;
}

void Uart16550::clear_tx() {
    tx_head_ = tx_count_ = 0;
    // Only the queue is emptied; a frame already in the shifter runs on to tx_done().
    thre_ = true;
}

uint8_t Uart16550::read_iir() {
    // Copied first because refresh() overwrites cause_. If a higher cause is reported, thre_ stays
    // pending for a later read.
    uint8_t cause = cause_;
    if (cause == kIirTxEmpty) {
        thre_ = false;  // reading IIR clears a reported transmitter-empty cause
        refresh();
    } else {
        catch_up();
    }
    return uint8_t(cause | (fifo_enabled() ? kIirFifosOn : 0));
}

uint8_t Uart16550::lsr_value() const {
    uint8_t v = 0;
    if (rx_count_) {
        v |= kLsrDr;
        if (!top_reported_) v |= rx_top().err;
        // This bit covers the whole queue, so it stays set after the top's error has been
        // reported. With a good character ahead of a bad one and the transmitter idle, the value
        // is 0x01 | 0x80 | 0x20 | 0x40 = 0xE1.
        if (rx_errors_ && fifo_enabled()) v |= kLsrFifoErr;
    }
    if (overrun_) v |= kLsrOe;
    if (!tx_count_) v |= kLsrThre;
    if (!tx_count_ && !shifting_) v |= kLsrTemt;
    return v;
}

uint8_t Uart16550::read_lsr() {
    // Taken before the flags change, so the read that clears an overrun or error still shows it.
    uint8_t v = lsr_value();
    // Only a reported overrun or top character's error changes a cause.
    if (overrun_ || (rx_count_ && !top_reported_)) {
        overrun_ = false;
        if (rx_count_) top_reported_ = true;
        refresh();
    } else {
        catch_up();
    }
    return v;
}

uint8_t Uart16550::read_msr() {
    uint8_t lines = uint8_t((cts_in() ? kMsrCts : 0) | (dsr_in() ? kMsrDsr : 0) | (ri_in() ? kMsrRi : 0) |
                            (dcd_in() ? kMsrDcd : 0));
    uint8_t v = uint8_t(msr_delta_ | lines);
    if (msr_delta_) {
        msr_delta_ = 0;
        refresh();
    } else {
        catch_up();
    }
    return v;
}

// ---- line side ----

int Uart16550::parity_bit(uint8_t data) const {
    if (lcr_ & kLcrStickParity) return (lcr_ & kLcrEvenParity) ? 0 : 1;  // stick parity: mark or space
    // Bits above the word length do not count. For 0x41 with 8 data bits there are two ones, so
    // ones is 0: even parity sends 0, odd sends 1.
    int ones = __builtin_popcount(data & ((1u << data_bits()) - 1)) & 1;
    return (lcr_ & kLcrEvenParity) ? ones : ones ^ 1;  // even or odd
}

void Uart16550::line_receive(const LineFrame& f) {
    if (loop()) return;  // the receiver listens to the transmitter only
    int bits = data_bits() + (parity_on() ? 1 : 0);
    // Sampling uses this receiver's own bit time and treats parity as one more bit above the data:
    // with 7 data bits and parity, bits is 8 and parity arrives in bit 7.
    Received r = sample_frame(f, bit_time(), bits);
    uint8_t err = 0;
    uint8_t data = uint8_t(r.data & ((1u << data_bits()) - 1));
    if (r.brk) {
        err |= kLsrBi;
        data = 0;
        ++counters.breaks;
    } else {
        if (r.framing_error) {
            err |= kLsrFe;
            ++counters.framing_errors;
        }
        if (parity_on() && int((r.data >> data_bits()) & 1) != parity_bit(data)) {
            err |= kLsrPe;
            ++counters.parity_errors;
        }
    }
    receive_char(data, err);
}

void Uart16550::receive_char(uint8_t data, uint8_t err) {
    ++counters.rx_chars;
    if (rx_count_ >= depth_) {
        // The new character is the one lost; those queued stay as they are.
        overrun_ = true;
        ++counters.overruns;
    } else {
        rx_[(rx_head_ + rx_count_) & (kFifoMax - 1)] = {data, err};
        if (err) ++rx_errors_;
        // Behind older characters, the flag still belongs to the one at the top.
        if (++rx_count_ == 1) top_reported_ = false;
    }
    arm_timeout();
    refresh();
}

void Uart16550::arm_timeout() {
    timeout_ = false;
    if (!rx_count_ || !fifo_enabled()) {
        timeout_deadline_ = 0;
        return;
    }
    // Four character times without a character received or read. One event
    // follows the deadline as it moves.
    timeout_deadline_ = m_.now() + timeout_span_;
    if (!timeout_event_) timeout_event_ = m_.schedule(timeout_deadline_, [this] { check_timeout(); });
}

void Uart16550::check_timeout() {
    // The id is dropped first, or arm_timeout() would take this spent event for a pending one and
    // schedule no other.
    timeout_event_ = 0;
    if (timeout_deadline_ == 0 || !rx_count_) return;
    // A character moved the deadline after this event was scheduled, so the check goes on to the
    // new time.
    if (m_.now() < timeout_deadline_) {
        timeout_event_ = m_.schedule(timeout_deadline_, [this] { check_timeout(); });
        return;
    }
    timeout_ = true;
    refresh();
}

void Uart16550::start_tx() {
    if (shifting_ || !tx_count_ || tx_gated()) return;
    uint8_t v = txf_[tx_head_];
    tx_head_ = (tx_head_ + 1) & (kFifoMax - 1);
    --tx_count_;
    // The cause rises as the character enters the shifter, not when its frame ends, which leaves
    // software a frame's time to refill.
    if (tx_wants_data()) thre_ = true;
    shifting_ = true;
    int bits = data_bits();
    uint32_t data = v & ((1u << bits) - 1);
    if (parity_on()) {
        data |= uint32_t(parity_bit(v)) << bits;
        ++bits;
    }
    LineFrame f = make_frame(data, bits, stop_bits(), bit_time());
    // The closure keeps its own copy of the frame, so later writes to THR or LCR do not alter what
    // is sent.
    tx_event_ = m_.schedule_in(f.duration(), [this, f] { tx_done(f); });
    // Every caller refreshes once it is done.
}

void Uart16550::tx_done(const LineFrame& f) {
    tx_event_ = 0;
    ++counters.tx_chars;
    if (loop()) {
        int bits = data_bits() + (parity_on() ? 1 : 0);
        Received r = sample_frame(f, bit_time(), bits);
        receive_char(uint8_t(r.data & ((1u << data_bits()) - 1)), 0);
    } else if (end_) {
        end_->on_frame(f);
    }
    // shifting_ stays true through on_frame(), so a THR write or CTS change made by the far end
    // during the call cannot start a second frame. The start_tx() below then picks up what was
    // queued.
    shifting_ = false;
    start_tx();
    refresh();
}

void Uart16550::modem_input(int bit, bool active) {
    // The numbering follows MSR bits 0 to 3, so 1 << bit below is the matching delta flag.
    bool* line = bit == 0 ? &cts_ : bit == 1 ? &dsr_ : bit == 2 ? &ri_ : &dcd_;
    if (*line == active) return;
    bool was = *line;
    *line = active;
    // In loopback MSR shows the MCR outputs, so an outside change is stored but sets no delta.
    if (!loop()) {
        if (bit == 2) {
            if (was && !active) msr_delta_ |= kMsrRingEnded;  // trailing edge of ring
        } else {
            msr_delta_ |= uint8_t(1 << bit);
        }
    }
    if (!tx_gated()) start_tx();
    refresh();
}

void Uart16550::line_cts(bool active) { modem_input(0, active); }
void Uart16550::line_dsr(bool active) { modem_input(1, active); }
void Uart16550::line_ri(bool active) { modem_input(2, active); }
void Uart16550::line_dcd(bool active) { modem_input(3, active); }

void Uart16550::configure() {
    depth_ = fifo_depth();
    if (depth_ > kFifoMax) depth_ = kFifoMax;
    trigger_ = rx_trigger_level();
    auto_rts_on_ = auto_rts();
    rts_hold_ = rts_hold_level();
    rts_release_ = rts_release_level();
    // A zero divisor counts as 65536.
    uint32_t d = divisor() ? divisor() : 0x10000;
    // Divisor 8 gives 8 * 10^12 / 921600 = 8680555 picoseconds, one bit at 115200 baud. This has
    // to precede the next line, as char_time() reads bit_time_.
    bit_time_ = Time(d) * 1000000000000ULL / kBaudAtDivisor1;
    timeout_span_ = 4 * char_time();
}

void Uart16550::update() {
    configure();
    refresh();
}

void Uart16550::refresh() {
    if (in_update_) {
        cause_ = pending_cause();  // what IIR reads stays current inside a line callback too
        stale_ = true;
        return;
    }
    stale_ = false;
    // Automatic RTS: drop at the hold level, raise again below the release level.
    if (auto_rts_on_) {
        // Between the two levels rts_held_ keeps its value. With hold 8 and release 1, RTS drops
        // at 8 characters, stays down from 7 to 1 and returns at 0.
        if (rx_count_ >= rts_hold_)
            rts_held_ = true;
        else if (rx_count_ < rts_release_)
            rts_held_ = false;
    } else {
        rts_held_ = false;
    }
    bool rts = !loop() && (mcr_ & kMcrRts) && !rts_held_;
    bool dtr = !loop() && dtr_pin();
    if (rts != rts_ || dtr != dtr_) {
        tell(rts, dtr);
        return;
    }
    cause_ = pending_cause();
    // The cause can change without moving the pin, for instance from received data to transmitter
    // empty; then nobody is called.
    if ((cause_ != kIirNone) != irq_) tell(rts, dtr);
}

// The outputs that moved, in the order the far end and the board see them;
// what they do meanwhile is taken up by the cause computed after them.
void Uart16550::tell(bool rts, bool dtr) {
    // The callbacks below may access this chip again; the flag makes a nested refresh() record the
    // cause and set stale_ instead of re-entering here.
    in_update_ = true;
    if (rts != rts_) {
        rts_ = rts;
        if (end_) end_->on_rts(rts);
    }
    if (dtr != dtr_) {
        dtr_ = dtr;
        if (end_) end_->on_dtr(dtr);
    }
    cause_ = pending_cause();
    bool irq = cause_ != kIirNone;
    if (irq != irq_) {
        // Stored before the call, so irq_out() already agrees inside on_irq.
        irq_ = irq;
        if (on_irq) on_irq(irq);
    }
    // stale_ is left as it is: a change made during the callbacks waits for the next refresh() or
    // catch_up().
    in_update_ = false;
}

}  // namespace sim
