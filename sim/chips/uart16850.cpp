/*
 * Adds a second register page to the 16550 model: while LCR holds exactly 0xBF, accesses reach the
 * enhanced registers; otherwise they use the standard decode, apart from the identification and
 * FIFO count reads. Writes to the page end in update(), where the base class takes in the levels
 * computed by the overrides here.
 */
#include "sim/chips/uart16850.h"

namespace sim {

Uart16850::Uart16850(Machine& m, uint16_t base) : Uart16550(m, base) { reset(); }

void Uart16850::reset() {
    // Cleared before the base reset, whose update() reads these registers through the overrides.
    efr_ = fctr_ = trg_rx_ = trg_tx_ = 0;
    for (uint8_t& x : xonoff_) x = 0;
    Uart16550::reset();
}

uint8_t Uart16850::fifo_count() const { return uint8_t((fctr_ & 0x80) ? tx_level() : rx_level()); }

uint8_t Uart16850::read_reg(int off) {
    if (lcr_ == 0xBF) {
        switch (off) {
            case 0:
                return fifo_count();
            case 1:
                return fctr_;
            case 2:
                return efr_;
            case 3:
                return lcr_;
            default:
                return xonoff_[off - 4];
        }
    }
    // With a zero divisor the latch reads the device identification and revision.
    if ((lcr_ & kLcrDlab) && off <= 1 && dll_ == 0 && dlm_ == 0) return off == 1 ? kDeviceId : drev_;
    if (off == 7 && (fctr_ & 0x40)) return fifo_count();
    return standard_read(off);
}

void Uart16850::write_reg(int off, uint8_t v) {
    if (lcr_ == 0xBF) {
        switch (off) {
            case 0:
                ((fctr_ & 0x80) ? trg_tx_ : trg_rx_) = v;
                break;
            case 1:
                fctr_ = v;
                break;
            case 2:
                efr_ = v;
                break;
            case 3:
                // LCR stays reachable at offset 3, so writing another value leaves the page.
                lcr_ = v;
                break;
            default:
                xonoff_[off - 4] = v;
                break;
        }
        update();
        return;
    }
    standard_write(off, v);
}

int Uart16850::rx_trigger_level() const {
    if (!fifo_enabled()) return 1;
    int sel = fcr_ >> 6;
    switch ((fctr_ >> 4) & 3) {
        case 0: {
            static constexpr int a[4] = {1, 4, 8, 14};
            return a[sel];
        }
        case 1: {
            static constexpr int b[4] = {8, 16, 24, 28};
            return b[sel];
        }
        case 2: {
            static constexpr int c[4] = {8, 16, 56, 60};
            return c[sel];
        }
        default:
            return trg_rx_ ? trg_rx_ : 1;  // programmable through TRG
    }
}

// FCTR bits 1:0 give the RTS hysteresis around the trigger level: 0, 4, 6 or 8.
int Uart16850::rts_hold_level() const {
    static constexpr int h[4] = {0, 4, 6, 8};
    // With trigger 16 and FCTR bits 1:0 at 2, RTS drops at 16 + 6 = 22 characters and returns
    // below 16 - 6 = 10.
    return rx_trigger_level() + h[fctr_ & 3];
}

int Uart16850::rts_release_level() const {
    static constexpr int h[4] = {0, 4, 6, 8};
    return rx_trigger_level() - h[fctr_ & 3];
}

}  // namespace sim
