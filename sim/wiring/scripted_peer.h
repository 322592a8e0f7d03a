// A far end for tests: sends timed bytes, breaks and faulty frames, drives
// CTS, and records what it receives (with the time each frame ended) and the
// changes of the port's RTS.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim/wiring/line_ends.h"

namespace sim {

class ScriptedPeer : public LineEnd {
public:
    explicit ScriptedPeer(Machine& m, const LineFormat& fmt = {});

    // Queued sends go out one after the other at the peer's line rate, each
    // not before its time `at` (absolute virtual time; 0: as soon as the line is free).
    void send(const std::string& bytes, Time at = 0);
    void send_byte(uint8_t b, Time at = 0);
    void send_break(int bit_times = 20, Time at = 0);
    void send_framing_error(uint8_t b, Time at = 0);   // stop bit at space
    void send_parity_error(uint8_t b, Time at = 0);    // the wrong parity bit
    void send_frame(const LineFrame& f, Time at = 0);  // any frame, e.g. at another bit time
    // Drives the port's CTS at time at (0: now).
    void set_cts(bool active, Time at = 0);
    // Holds queued sends while the port's RTS is inactive.
    bool honour_rts = false;

    struct Rx {
        Time at;
        uint8_t byte;
        bool framing_error, parity_error, brk;
        uint32_t raw;     // the frame's bits as the peer sampled them
        LineFrame frame;  // the frame as it was on the line
    };
    std::vector<Rx> received;
    std::function<void(const Rx&)> on_receive;
    std::string text() const;  // the received bytes
    std::vector<std::pair<Time, bool>> rts_changes;
    bool rts() const { return rts_; }
    bool idle() const { return queue_.empty() && !sending_; }
    LineFormat format;

    void connect(LinePort* port) override;
    void on_frame(const LineFrame& f) override;
    void on_rts(bool active) override;

private:
    struct Item {
        LineFrame frame;
        Time at;
    };
    void pump();

    Machine& m_;
    std::deque<Item> queue_;
    bool sending_ = false;
    bool wake_scheduled_ = false;
    bool rts_ = true;
};

}  // namespace sim
