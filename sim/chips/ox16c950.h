// OX16C950 UART: 128-byte FIFOs, enhanced mode through EFR bit 4, the
// indexed control registers reached through SPR and offset 5 (ACR, trigger
// levels, flow thresholds, identification bytes), the receive and transmit
// FIFO levels behind ACR bit 7, and the automatic RS-485 half-duplex mode in
// which the DTR pin follows the transmitter.
#pragma once

#include "sim/chips/uart16550.h"

namespace sim {

class Ox16c950 : public Uart16550 {
public:
    Ox16c950(Machine& m, uint16_t base);
    int kind() const override { return 950; }
    void reset() override;

    uint8_t efr() const { return efr_; }
    uint8_t acr() const { return acr_; }
    uint8_t icr(int index) const { return index < kIcrCount ? icr_[index] : 0; }
    bool enhanced() const { return efr_ & 0x10; }
    // Identification as the part reports it; some parts read ID3 0x54, a revision may be 0.
    void set_id3(uint8_t v) { id3_ = v; }
    void set_revision(uint8_t v) { rev_ = v; }

    static constexpr int kTtl = 4, kRtl = 5, kFcl = 6, kFch = 7;

protected:
    uint8_t read_reg(int off) override;
    void write_reg(int off, uint8_t v) override;
    int fifo_depth() const override;
    int rx_trigger_level() const override;
    bool tx_wants_data() const override;
    bool auto_cts() const override;
    bool auto_rts() const override;
    int rts_hold_level() const override;
    int rts_release_level() const override;
    bool tx_gated() const override;
    bool dtr_pin() const override;
    uint8_t ier_mask() const override { return enhanced() ? 0xFF : 0x0F; }
    uint8_t mcr_mask() const override { return enhanced() ? 0xFF : 0x3F; }

private:
    static constexpr int kIcrCount = 0x14;
    bool mode950() const { return enhanced() && (acr_ & 0x20); }
    bool mode750() const { return !enhanced() && (fcr_ & 0x20); }
    uint8_t read_icr(int index) const;
    void write_icr(int index, uint8_t v);

    uint8_t efr_ = 0, acr_ = 0;
    uint8_t icr_[kIcrCount] = {};
    uint8_t xonoff_[4] = {};
    uint8_t id3_ = 0x50, rev_ = 0x01;
};

}  // namespace sim
