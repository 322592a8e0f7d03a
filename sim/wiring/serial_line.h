// A serial line between a port and its far end. Frames travel as the bit
// sequence after the start bit, at the sender's bit time, and the receiver
// samples them at its own: a port set to the wrong rate reads garbage.
#pragma once

#include <cstdint>
#include <string>

#include "sim/processor/machine.h"

namespace sim {

struct LineFrame {
    uint32_t bits = 0;  // after the start bit, least significant first, stop bits included
    uint8_t count = 0;  // number of those bits
    Time bit_time = 0;  // sender's bit time
    bool brk = false;   // line held at space for the frame and beyond
    Time duration() const { return bit_time * (count + 1); }
};

// A frame of `data_bits` bits (parity or ninth bit included) and `stop_bits`.
LineFrame make_frame(uint32_t data, int data_bits, int stop_bits, Time bit_time);
LineFrame make_break(Time bit_time, int bits = 20);

struct Received {
    uint32_t data = 0;  // data_bits sampled
    bool framing_error = false;
    bool brk = false;
};
// Samples a frame as a receiver with its own bit time and bit count would.
Received sample_frame(const LineFrame& f, Time rx_bit_time, int data_bits);

// Near side of a line: the port, as its far end sees it.
class LinePort {
public:
    virtual ~LinePort() = default;
    virtual void line_receive(const LineFrame& f) = 0;  // a frame has just ended at the receiver
    virtual void line_cts(bool active) { (void)active; }
    virtual void line_dsr(bool active) { (void)active; }
    virtual void line_dcd(bool active) { (void)active; }
    virtual void line_ri(bool active) { (void)active; }
    virtual bool line_receiver_empty() const { return true; }
};

// Far end of a line: nothing, a plug, a terminal, a socket, a script, a module.
class LineEnd {
public:
    virtual ~LineEnd() = default;
    virtual void connect(LinePort* port) { port_ = port; }
    virtual void on_frame(const LineFrame& f) { (void)f; }  // the port sent a frame (at its end)
    virtual void on_rts(bool active) { (void)active; }
    virtual void on_dtr(bool active) { (void)active; }
    // Output still travelling towards the far end's user, flushed at exit.
    virtual void flush() {}
    // The run ends: everything the line carried reaches the far end's user
    // before the host side closes.
    virtual void end_of_run() { flush(); }

protected:
    LinePort* port_ = nullptr;
};

}  // namespace sim
