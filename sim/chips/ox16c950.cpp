#include "sim/chips/ox16c950.h"

namespace sim {

namespace {
constexpr int kAcr = 0, kId1 = 8, kId2 = 9, kId3 = 10, kRev = 11, kCsr = 12;
}

Ox16c950::Ox16c950(Machine& m, uint16_t base) : Uart16550(m, base) { reset(); }

void Ox16c950::reset() {
    efr_ = acr_ = 0;
    for (uint8_t& r : icr_) r = 0;
    for (uint8_t& x : xonoff_) x = 0;
    Uart16550::reset();
}

uint8_t Ox16c950::read_reg(int off) {
    if (lcr_ == 0xBF) {
        // The 650-compatible bank: divisor latch, EFR and the flow characters.
        if (off == 2) return efr_;
        if (off >= 4) return xonoff_[off - 4];
        return standard_read(off);
    }
    if (acr_ & 0x80) {
        if (off == 3) return uint8_t(rx_level());  // RFL
        if (off == 4) return uint8_t(tx_level());  // TFL
    }
    if (off == 5 && (acr_ & 0x40)) return read_icr(scr_);
    return standard_read(off);
}

void Ox16c950::write_reg(int off, uint8_t v) {
    if (lcr_ == 0xBF && (off == 2 || off >= 4)) {
        if (off == 2)
            efr_ = v;
        else
            xonoff_[off - 4] = v;
        update();
        return;
    }
    if (off == 5) {  // LSR is read-only; writes go to the indexed register SPR selects
        write_icr(scr_, v);
        return;
    }
    standard_write(off, v);
}

uint8_t Ox16c950::read_icr(int index) const {
    switch (index) {
        case kAcr:
            return acr_;
        case kId1:
            return 0x16;
        case kId2:
            return 0xC9;
        case kId3:
            return id3_;
        case kRev:
            return rev_;
        default:
            return index < kIcrCount ? icr_[index] : 0;
    }
}

void Ox16c950::write_icr(int index, uint8_t v) {
    if (index == kAcr) {
        acr_ = v;
    } else if (index == kCsr) {
        if (v == 0) {  // software reset of the channel
            reset();
            return;
        }
    } else if (index < kIcrCount && (index < kId1 || index > kRev)) {
        icr_[index] = v;
    }
    update();
}

int Ox16c950::fifo_depth() const {
    if (!fifo_enabled()) return 1;
    return (enhanced() || mode750()) ? 128 : 16;
}

int Ox16c950::rx_trigger_level() const {
    if (!fifo_enabled()) return 1;
    int sel = fcr_ >> 6;
    if (mode950()) return icr_[kRtl] ? icr_[kRtl] : 1;
    if (enhanced()) {
        static constexpr int t650[4] = {16, 32, 112, 120};
        return t650[sel];
    }
    if (mode750()) {
        static constexpr int t750[4] = {1, 32, 64, 112};
        return t750[sel];
    }
    static constexpr int t550[4] = {1, 4, 8, 14};
    return t550[sel];
}

bool Ox16c950::tx_wants_data() const {
    // In 950 mode the transmitter interrupt comes when the FIFO drops below TTL.
    if (mode950() && fifo_enabled()) return tx_level() < (icr_[kTtl] ? icr_[kTtl] : 1);
    return tx_level() == 0;
}

// Enhanced mode takes the automatic flow control from EFR bits 6 and 7; MCR
// bit 5 means Xon-Any there. Without it, the 750-compatible MCR bit 5 applies.
bool Ox16c950::auto_cts() const { return enhanced() ? (efr_ & 0x80) : (mode750() && (mcr_ & kMcrAutoFlow)); }
bool Ox16c950::auto_rts() const {
    if (!(mcr_ & kMcrRts)) return false;
    return enhanced() ? (efr_ & 0x40) : (mode750() && (mcr_ & kMcrAutoFlow));
}

int Ox16c950::rts_hold_level() const {
    if (mode950() && icr_[kFch]) return icr_[kFch];
    return rx_trigger_level();
}

int Ox16c950::rts_release_level() const {
    if (mode950() && icr_[kFch]) return icr_[kFcl] + 1;
    return rx_trigger_level();
}

// ACR bit 2: automatic DSR flow control, the transmitter waits for DSR.
bool Ox16c950::tx_gated() const { return (auto_cts() && !cts_in()) || ((acr_ & 0x04) && !dsr_in()); }

// ACR bits 4:3 = 10: DTR is active while the transmitter sends (RS-485 driver
// enable); 11: inactive while it sends; 01 (DTR as the receiver's flow-control
// output) is not used on this board and drives DTR from MCR like 00.
bool Ox16c950::dtr_pin() const {
    switch (acr_ & 0x18) {
        case 0x10:
            return transmitting();
        case 0x18:
            return !transmitting();
        default:
            return mcr_ & kMcrDtr;
    }
}

}  // namespace sim
