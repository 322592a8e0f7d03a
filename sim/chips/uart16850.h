// 16C850 UART: 128-byte FIFOs, the enhanced registers behind LCR = 0xBF
// (TRG trigger level, FCTR feature control, EFR with automatic RTS/CTS),
// the device identification read through a zero divisor latch, and the
// FIFO count in the scratch register.
#pragma once

#include "sim/chips/uart16550.h"

namespace sim {

class Uart16850 : public Uart16550 {
public:
    static constexpr uint8_t kDeviceId = 0x10;

    Uart16850(Machine& m, uint16_t base);
    int kind() const override { return 850; }
    void reset() override;

    uint8_t efr() const { return efr_; }
    uint8_t fctr() const { return fctr_; }
    uint8_t rx_trg() const { return trg_rx_; }
    void set_revision(uint8_t rev) { drev_ = rev; }

protected:
    uint8_t read_reg(int off) override;
    void write_reg(int off, uint8_t v) override;
    int fifo_depth() const override { return fifo_enabled() ? 128 : 1; }
    int rx_trigger_level() const override;
    bool auto_cts() const override { return efr_ & 0x80; }
    bool auto_rts() const override { return (efr_ & 0x40) && (mcr_ & kMcrRts); }
    int rts_hold_level() const override;
    int rts_release_level() const override;
    uint8_t ier_mask() const override { return (efr_ & 0x10) ? 0xFF : 0x0F; }
    uint8_t mcr_mask() const override { return (efr_ & 0x10) ? 0xFF : 0x1F; }

private:
    uint8_t fifo_count() const;
    uint8_t efr_ = 0, fctr_ = 0, trg_rx_ = 0, trg_tx_ = 0, drev_ = 0x03;
    uint8_t xonoff_[4] = {};
};

}  // namespace sim
