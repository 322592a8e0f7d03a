// What the expansion UARTs are wired to: the board's shared interrupt lines
// (wired-OR of two UART outputs each) and the plugs and cables on their
// connectors beyond the generic line ends: a cross-link between two ports and
// a two-wire RS-485 bus.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/processor/machine.h"
#include "sim/processor/pic.h"
#include "sim/wiring/serial_line.h"

namespace sim {

// One external interrupt line driven by several UART outputs (wired-OR).
class UartIrqLine {
public:
    UartIrqLine(Pic& pic, Irq irq) : pic_(pic), irq_(irq) {}
    void set(int input, bool active);
    bool level() const { return inputs_ != 0; }
    Irq irq() const { return irq_; }

private:
    Pic& pic_;
    Irq irq_;
    uint32_t inputs_ = 0;
};

// A null-modem cable between two ports: TX to the other's RX, RTS to its CTS,
// DTR to its DSR and DCD. side(0) and side(1) are the two connectors.
class CrossLink {
public:
    CrossLink();
    LineEnd* side(int i) { return &ends_[i]; }

private:
    class End : public LineEnd {
    public:
        End* other = nullptr;
        LinePort* port() const { return port_; }
        void on_frame(const LineFrame& f) override;
        void on_rts(bool active) override;
        void on_dtr(bool active) override;
    };
    End ends_[2];
};

// A two-wire RS-485 bus. Each port's DTR enables its line driver; a frame
// reaches the bus only when the driver was on for the whole frame, and every
// port on the bus hears it, the sender included. A frame sent while another
// port's driver is on arrives garbled.
class Rs485Bus {
public:
    explicit Rs485Bus(Machine& m) : m_(m) {}
    LineEnd* attach();
    uint64_t frames = 0;      // frames carried
    uint64_t undriven = 0;    // frames sent with the driver off (lost)
    uint64_t collisions = 0;  // frames garbled by another driver

private:
    class Tap : public LineEnd {
    public:
        Rs485Bus* bus = nullptr;
        bool driving = false;
        Time driving_since = 0, driving_until = 0;
        LinePort* port() const { return port_; }
        void on_frame(const LineFrame& f) override { bus->carry(this, f); }
        void on_dtr(bool active) override;
    };
    void carry(Tap* from, const LineFrame& f);
    Machine& m_;
    std::vector<std::unique_ptr<Tap>> taps_;
};

}  // namespace sim
