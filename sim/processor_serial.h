// One of the processor's two asynchronous serial ports (control, status,
// transmit, receive and divisor registers). The bit time is the divisor x 16
// processor clocks. COM1 sits at 0xFF80, COM2 at 0xFF10.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/pic.h"
#include "sim/serial_line.h"

namespace sim {

class ProcessorSerial : public IoDevice, public LinePort {
public:
    // Control register bits.
    static constexpr uint16_t kModeMask = 0x0007;
    static constexpr uint16_t kParityOn = 0x0008;
    static constexpr uint16_t kEvenParity = 0x0010;
    static constexpr uint16_t kRxOn = 0x0020;
    static constexpr uint16_t kTxOn = 0x0040;
    static constexpr uint16_t kRxInt = 0x0080;
    static constexpr uint16_t kTxInt = 0x0100;
    static constexpr uint16_t kHwFlow = 0x0200;
    static constexpr uint16_t kStatusInt = 0x1000;
    // Status register bits.
    static constexpr uint16_t kCts = 0x0002;
    static constexpr uint16_t kParityErr = 0x0008;
    static constexpr uint16_t kOverrun = 0x0010;
    static constexpr uint16_t kFramingErr = 0x0020;
    static constexpr uint16_t kTxReady = 0x0040;
    static constexpr uint16_t kRxReady = 0x0080;
    static constexpr uint16_t kBreak = 0x0600;

    ProcessorSerial(Machine& m, uint16_t base, Irq irq);
    void reset();
    void connect(LineEnd* end);
    LineEnd* far_end() const { return end_; }

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    void line_receive(const LineFrame& f) override;
    void line_cts(bool active) override;
    bool line_receiver_empty() const override { return !(status_ & kRxReady); }

    uint16_t base() const { return base_; }
    uint16_t control() const { return control_; }
    uint16_t status() const { return status_; }
    uint16_t divisor() const { return divisor_; }
    Time bit_time() const;
    bool transmitting() const { return shifting_ || tx_full_; }
    // Bits per frame between start and stop (data, parity or ninth bit).
    int frame_bits() const;

private:
    void start_shift();
    void shift_done();
    void update_irq();

    Machine& m_;
    uint16_t base_;
    Irq irq_;
    LineEnd* end_ = nullptr;
    uint16_t control_ = 0, status_ = 0, divisor_ = 0;
    uint16_t tx_hold_ = 0, tx_shift_ = 0, rx_data_ = 0;
    bool tx_full_ = false, shifting_ = false;
    bool cts_ = true;
};

}  // namespace sim
