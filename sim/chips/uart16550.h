// 16C550 UART (with the C-revision automatic RTS/CTS flow control on MCR bit 5):
// divisor latch, 16-byte FIFOs, receive trigger levels, the prioritised
// interrupt identification and the modem lines. The 16C850 and OX16C950
// models build on it.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/processor/machine.h"
#include "sim/wiring/serial_line.h"

namespace sim {

class Uart16550 : public IoDevice, public LinePort {
public:
    // The board's UART clock: 921600 baud at divisor 1.
    static constexpr uint32_t kBaudAtDivisor1 = 921600;

    // Interrupt identification: IIR bits 0..3 of the pending cause, highest priority first.
    static constexpr uint8_t kIirLineStatus = 0x06;
    static constexpr uint8_t kIirRxData = 0x04;
    static constexpr uint8_t kIirRxTimeout = 0x0C;
    static constexpr uint8_t kIirTxEmpty = 0x02;
    static constexpr uint8_t kIirModem = 0x00;
    static constexpr uint8_t kIirNone = 0x01;
    static constexpr uint8_t kIirFifosOn = 0xC0;
    // IER: the causes enabled.
    static constexpr uint8_t kIerRxData = 0x01, kIerTxEmpty = 0x02, kIerLineStatus = 0x04, kIerModem = 0x08;
    // LCR: word length 5 + bits 0-1, two stop bits, parity on, even, stick, divisor latch access.
    static constexpr uint8_t kLcrWordLength = 0x03, kLcrTwoStop = 0x04, kLcrParityOn = 0x08;
    static constexpr uint8_t kLcrEvenParity = 0x10, kLcrStickParity = 0x20, kLcrDlab = 0x80;
    // MCR: the outputs (in loopback OUT1 feeds RI and OUT2 DCD), loopback, automatic flow control.
    static constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;
    static constexpr uint8_t kMcrLoop = 0x10, kMcrAutoFlow = 0x20;
    // FCR: FIFOs on, clear the receive or transmit FIFO; bits 6-7 the receive trigger.
    static constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
    // MSR: changes since the last read in bits 0-3, the lines in bits 4-7.
    static constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrRingEnded = 0x04, kMsrDeltaDcd = 0x08;
    static constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;

    Uart16550(Machine& m, uint16_t base);
    ~Uart16550() override = default;
    virtual int kind() const { return 550; }
    // Power-up (master reset) state: registers and FIFOs cleared, the
    // transmitter idle (a frame in the shifter is lost), the time-out off.
    virtual void reset();

    void connect(LineEnd* end);
    LineEnd* far_end() const { return end_; }
    // The interrupt output pin; the board wires it onto a shared line.
    std::function<void(bool)> on_irq;
    bool irq_out() const { return irq_; }

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    void line_receive(const LineFrame& f) override;
    void line_cts(bool active) override;
    void line_dsr(bool active) override;
    void line_dcd(bool active) override;
    void line_ri(bool active) override;
    bool line_receiver_empty() const override { return rx_count_ == 0; }

    // What a test looks at.
    uint16_t base() const { return base_; }
    uint16_t divisor() const { return uint16_t(dll_ | dlm_ << 8); }
    uint8_t lcr() const { return lcr_; }
    uint8_t ier() const { return ier_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t scratch() const { return scr_; }
    bool fifo_enabled() const { return fcr_ & kFcrEnable; }
    int rx_level() const { return rx_count_; }
    int tx_level() const { return tx_count_; }
    int rx_trigger() const { return rx_trigger_level(); }
    int fifo_size() const { return fifo_depth(); }
    bool rts_out() const { return rts_; }
    bool dtr_out() const { return dtr_; }
    bool transmitting() const { return shifting_ || tx_count_ != 0; }
    Time bit_time() const { return bit_time_; }
    Time char_time() const;  // start, data, parity and stop bits

    struct Counters {
        uint64_t rx_chars = 0;    // characters completed at the receiver
        uint64_t tx_chars = 0;    // characters sent on the line
        uint64_t overruns = 0;    // characters lost for a full receive FIFO
        uint64_t tx_dropped = 0;  // THR writes into a full transmit FIFO
        uint64_t parity_errors = 0, framing_errors = 0, breaks = 0;
    } counters;

protected:
    // Register access as the chip decodes it; subclasses add their own registers.
    virtual uint8_t read_reg(int off);
    virtual void write_reg(int off, uint8_t v);
    uint8_t standard_read(int off);
    void standard_write(int off, uint8_t v);

    virtual int fifo_depth() const { return fifo_enabled() ? 16 : 1; }
    virtual int rx_trigger_level() const;
    // The transmitter-empty condition: the FIFO has dropped to its trigger.
    virtual bool tx_wants_data() const { return tx_count_ == 0; }
    virtual bool auto_cts() const { return mcr_ & kMcrAutoFlow; }
    virtual bool auto_rts() const { return (mcr_ & (kMcrAutoFlow | kMcrRts)) == (kMcrAutoFlow | kMcrRts); }
    // Receive levels at which automatic RTS drops (>= hold) and returns (< release):
    // at trigger levels 1, 4 and 8 RTS drops at the trigger and returns once the
    // FIFO is empty; at 14 it drops as the 16th character comes and returns when
    // the FIFO has room again.
    virtual int rts_hold_level() const { return rx_trigger_level() == 14 ? 15 : rx_trigger_level(); }
    virtual int rts_release_level() const { return rx_trigger_level() == 14 ? 15 : 1; }
    virtual bool tx_gated() const { return auto_cts() && !cts_in(); }
    virtual bool dtr_pin() const { return mcr_ & kMcrDtr; }
    virtual uint8_t ier_mask() const { return 0x0F; }
    virtual uint8_t mcr_mask() const { return 0x3F; }

    bool cts_in() const { return loop() ? (mcr_ & kMcrRts) : cts_; }
    bool dsr_in() const { return loop() ? (mcr_ & kMcrDtr) : dsr_; }
    bool ri_in() const { return loop() ? (mcr_ & kMcrOut1) : ri_; }
    bool dcd_in() const { return loop() ? (mcr_ & kMcrOut2) : dcd_; }
    bool loop() const { return mcr_ & kMcrLoop; }
    uint8_t lsr_value() const;
    // After a register that sets levels, flow control or timing changes (the
    // subclasses' included): takes the settings in again, then refresh().
    void update();
    void clear_rx();
    void clear_tx();

    Machine& m_;
    uint16_t base_;
    LineEnd* end_ = nullptr;
    uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0, fcr_ = 0;

private:
    struct RxChar {
        uint8_t data;
        uint8_t err;  // LSR bits 2..4 of this character
    };
    // The FIFOs are rings of the largest depth any of the models has.
    static constexpr int kFifoMax = 128;

    void configure();
    void tell(bool rts, bool dtr);
    // After a byte moves, a cause comes or goes or a modem line changes:
    // interrupt cause, interrupt output and RTS/DTR from the running state.
    void refresh();
    uint8_t pending_cause() const {
        bool line_status = overrun_ || (rx_count_ && rx_top().err && !top_reported_);
        if ((ier_ & kIerLineStatus) && line_status) return kIirLineStatus;
        if (ier_ & kIerRxData) {
            if (rx_count_ && rx_count_ >= trigger_) return kIirRxData;
            if (timeout_ && rx_count_) return kIirRxTimeout;
        }
        if ((ier_ & kIerTxEmpty) && thre_) return kIirTxEmpty;
        if ((ier_ & kIerModem) && (msr_delta_ & 0x0F)) return kIirModem;
        return kIirNone;
    }
    // A change made from inside a line callback skipped the outputs: the next
    // register access takes them up, as the full pass at every access did.
    void catch_up() {
        if (stale_) refresh();
    }
    const RxChar& rx_top() const { return rx_[rx_head_]; }
    void rx_pop();
    uint8_t read_rbr();
    void write_thr(uint8_t v);
    uint8_t read_iir();
    uint8_t read_lsr();
    uint8_t read_msr();
    void write_fcr(uint8_t v);
    void write_ier(uint8_t v);
    void receive_char(uint8_t data, uint8_t err);
    void arm_timeout();
    void check_timeout();
    void start_tx();
    void tx_done(const LineFrame& f);
    void modem_input(int bit, bool active);
    int data_bits() const { return 5 + (lcr_ & kLcrWordLength); }
    int stop_bits() const { return (lcr_ & kLcrTwoStop) ? 2 : 1; }
    bool parity_on() const { return lcr_ & kLcrParityOn; }
    int parity_bit(uint8_t data) const;

    RxChar rx_[kFifoMax] = {};
    int rx_head_ = 0, rx_count_ = 0;
    int rx_errors_ = 0;  // characters in the receive FIFO with an error
    uint8_t txf_[kFifoMax] = {};
    int tx_head_ = 0, tx_count_ = 0;
    uint8_t cause_ = kIirNone;  // IIR bits 0..3 as they stand
    // The settings as the registers last left them.
    int depth_ = 1, trigger_ = 1, rts_hold_ = 1, rts_release_ = 1;
    bool auto_rts_on_ = false;
    Time bit_time_ = 0, timeout_span_ = 0;
    bool shifting_ = false;
    bool overrun_ = false;                // LSR bit 1, until LSR is read
    bool top_reported_ = false;           // the top character's errors were read in LSR
    bool timeout_ = false;                // character time-out pending
    Time timeout_deadline_ = 0;           // when it comes unless a character moves first; 0: not armed
    Machine::EventId timeout_event_ = 0;  // on its way to look at the deadline
    Machine::EventId tx_event_ = 0;       // the end of the frame in the shifter
    bool thre_ = false;                   // transmitter-empty cause pending
    uint8_t rbr_last_ = 0;
    uint8_t msr_delta_ = 0;  // MSR bits 0..3
    bool cts_ = false, dsr_ = false, dcd_ = false, ri_ = false;
    bool rts_held_ = false;  // automatic RTS has dropped the line
    bool irq_ = false, rts_ = false, dtr_ = false;
    bool in_update_ = false;
    bool stale_ = false;
};

}  // namespace sim
