// One of the processor's two asynchronous serial ports (control, status,
// transmit, receive and divisor registers). The bit time is the divisor x 16
// processor clocks. COM1 sits at 0xFF80, COM2 at 0xFF10. Frame modes 1 (8 bits),
// 3 (8 bits and a ninth) and 4 (7 bits), parity in the frame's last bit, a
// holding and a shift register for transmission, receive errors and breaks,
// DMA requests for reception, and on COM1 the RTS/CTS pins with the port's own
// hardware flow control.
#pragma once

#include <cstdint>

#include "sim/processor/machine.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "sim/wiring/serial_line.h"

namespace sim {

class Dma;

class ProcessorSerial : public IoDevice, public LinePort, public PinListener {
public:
    // Registers, as offsets from the port's base.
    static constexpr uint16_t kControlReg = 0, kStatusReg = 2, kTxReg = 4, kRxReg = 6, kDivisorReg = 8;
    // Control register bits.
    static constexpr uint16_t kModeMask = 0x0007;
    static constexpr uint16_t kMode8Bits = 0x0001;  // mode 1: asynchronous, 8 data bits
    static constexpr uint16_t kParityOn = 0x0008;
    static constexpr uint16_t kEvenParity = 0x0010;
    static constexpr uint16_t kRxOn = 0x0020;
    static constexpr uint16_t kTxOn = 0x0040;
    static constexpr uint16_t kRxInt = 0x0080;
    static constexpr uint16_t kTxInt = 0x0100;
    static constexpr uint16_t kHwFlow = 0x0200;
    static constexpr uint16_t kStatusInt = 0x1000;
    static constexpr uint16_t kDmaMask = 0xE000;
    // Status register bits.
    static constexpr uint16_t kCts = 0x0002;
    static constexpr uint16_t kParityErr = 0x0008;
    static constexpr uint16_t kOverrun = 0x0010;
    static constexpr uint16_t kFramingErr = 0x0020;
    static constexpr uint16_t kTxReady = 0x0040;
    static constexpr uint16_t kRxReady = 0x0080;
    static constexpr uint16_t kBreakShort = 0x0200;
    static constexpr uint16_t kBreakLong = 0x0400;
    static constexpr uint16_t kBreak = 0x0600;
    static constexpr uint16_t kErrors = 0x0638;

    ProcessorSerial(Machine& m, uint16_t base, Irq irq);
    void reset();
    void connect(LineEnd* end);
    LineEnd* far_end() const { return end_; }

    // COM1's modem lines: RTS on an output pin, CTS on an input pin, both
    // active low. With the pin in its normal function the port drives RTS.
    void attach_modem_pins(Pio& pio, int rts_pin, int cts_pin);
    // The DMA unit that the receive requests go to (selected by control bits 13-15).
    void attach_dma(Dma* dma) { dma_ = dma; }

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    void line_receive(const LineFrame& f) override;
    void line_cts(bool active) override;
    bool line_receiver_empty() const override { return !(status_ & kRxReady); }
    void on_pins(uint32_t levels, uint32_t changed) override;

    uint16_t base() const { return base_; }
    uint16_t control() const { return control_; }
    // The status as read, without the side effects of a read.
    uint16_t status() const;
    bool rx_ready() const { return status_ & kRxReady; }
    uint16_t divisor() const { return divisor_; }
    Time bit_time() const;
    // A frame on the wire, or a byte the transmitter takes next; a byte held while the
    // transmitter is off goes nowhere.
    bool transmitting() const { return shifting_ || (tx_full_ && (control_ & kTxOn)); }
    // Bits per frame between start and stop (data, parity or ninth bit).
    int frame_bits() const;
    bool cts_active() const;
    bool rts_active() const;
    // The DMA channel that takes received bytes, or -1.
    int rx_dma_channel() const;

private:
    void start_shift();
    void shift_done();
    void update();
    void update_rts();

    Machine& m_;
    uint16_t base_;
    Irq irq_;
    LineEnd* end_ = nullptr;
    Dma* dma_ = nullptr;
    Pio* pio_ = nullptr;
    int rts_pin_ = -1, cts_pin_ = -1, cts_driver_ = -1;
    uint16_t control_ = 0, status_ = 0, divisor_ = 0;
    uint16_t tx_hold_ = 0, tx_shift_ = 0, rx_data_ = 0;
    bool tx_full_ = false, shifting_ = false;
    bool cts_ = true;  // COM2 has no pin: its line state only
    bool drq_ = false;
    int drq_channel_ = -1;
    bool rts_told_ = true;
    Machine::EventId shift_event_ = 0;
};

}  // namespace sim
