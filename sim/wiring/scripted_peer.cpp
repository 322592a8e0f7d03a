/*
 * Plays a far end from one first-in, first-out queue of frames with earliest start times. The send
 * calls fill the queue; pump() starts the front frame once the line is free, gives it to the port
 * one frame duration later and then looks again. Connecting a port and RTS reports also call
 * pump(). CTS changes bypass the queue.
 */
#include "sim/wiring/scripted_peer.h"

namespace sim {

ScriptedPeer::ScriptedPeer(Machine& m, const LineFormat& fmt) : format(fmt), m_(m) {}

void ScriptedPeer::connect(LinePort* port) {
    LineEnd::connect(port);
    pump();
}

void ScriptedPeer::send(const std::string& bytes, Time at) {
    for (char c : bytes) {
        queue_.push_back({format.encode(uint8_t(c)), at});
        // Only the first byte carries the time; the rest get 0 and follow back to back.
        at = 0;
    }
    pump();
}

void ScriptedPeer::send_byte(uint8_t b, Time at) { send_frame(format.encode(b), at); }

void ScriptedPeer::send_break(int bit_times, Time at) { send_frame(make_break(format.bit_time(), bit_times), at); }

void ScriptedPeer::send_framing_error(uint8_t b, Time at) {
    LineFrame f = format.encode(b);
    int bits = format.frame_bits();
    f.bits &= ~(((1u << format.stop) - 1) << bits);  // stop bits at space
    f.count = uint8_t(bits + 1);
    send_frame(f, at);
}

void ScriptedPeer::send_parity_error(uint8_t b, Time at) {
    LineFrame f = format.encode(b);
    // The parity bit sits just above the data, bit 8 with 8 data bits; without parity the frame
    // goes out intact.
    if (format.parity != 'N') f.bits ^= 1u << format.data;
    send_frame(f, at);
}

void ScriptedPeer::send_frame(const LineFrame& f, Time at) {
    queue_.push_back({f, at});
    pump();
}

void ScriptedPeer::set_cts(bool active, Time at) {
    if (at <= m_.now()) {
        if (port_) port_->line_cts(active);
        return;
    }
    m_.schedule(at, [this, active] {
        if (port_) port_->line_cts(active);
    });
}

void ScriptedPeer::pump() {
    if (sending_ || !port_ || queue_.empty()) return;
    if (honour_rts && !rts_) return;
    Item& it = queue_.front();
    if (it.at > m_.now()) {
        // A front item not yet due holds back all behind it, and the flag keeps repeated calls
        // from scheduling a second wake.
        if (!wake_scheduled_) {
            wake_scheduled_ = true;
            m_.schedule(it.at, [this] {
                wake_scheduled_ = false;
                pump();
            });
        }
        return;
    }
    // Copied before the pop, which ends the life of the item `it` refers to.
    LineFrame f = it.frame;
    queue_.pop_front();
    sending_ = true;
    m_.schedule_in(f.duration(), [this, f] {
        sending_ = false;
        if (port_) port_->line_receive(f);
        pump();
    });
}

void ScriptedPeer::on_frame(const LineFrame& f) {
    LineFormat::Decoded d = format.decode(f);
    Received r = sample_frame(f, format.bit_time(), format.frame_bits());
    Rx rx{m_.now(), d.byte, d.framing_error, d.parity_error, d.brk, r.data, f};
    received.push_back(rx);
    if (on_receive) on_receive(rx);
}

void ScriptedPeer::on_rts(bool active) {
    // The first report is recorded even if it equals the initial state.
    if (active != rts_ || rts_changes.empty()) rts_changes.push_back({m_.now(), active});
    rts_ = active;
    pump();
}

std::string ScriptedPeer::text() const {
    std::string s;
    for (const Rx& r : received) s.push_back(char(r.byte));
    return s;
}

}  // namespace sim
