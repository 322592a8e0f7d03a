/*
 * Models shared wiring between ports: an interrupt line that is active while any input is, a
 * crossed cable, and a two-wire bus. Cable and bus ends pass what their port sends straight to the
 * other ports, in the same call. The bus judges a frame at its end, from the driver times its taps
 * noted on DTR changes.
 */
#include "sim/wiring/uart_fixtures.h"

namespace sim {

void UartIrqLine::set(int input, bool active) {
    uint32_t bit = 1u << input;
    uint32_t before = inputs_;
    inputs_ = active ? (inputs_ | bit) : (inputs_ & ~bit);
    // The controller hears only changes of the combined level: with inputs 0 and 1 active,
    // dropping 0 leaves 2 in inputs_ and makes no call.
    if ((before != 0) != (inputs_ != 0)) pic_.set_line(irq_, inputs_ != 0);
}

CrossLink::CrossLink() {
    // The ends point into this object, so a copied or moved link would still refer to the old one.
    ends_[0].other = &ends_[1];
    ends_[1].other = &ends_[0];
}

void CrossLink::End::on_frame(const LineFrame& f) {
    if (other->port()) other->port()->line_receive(f);
}
void CrossLink::End::on_rts(bool active) {
    if (other->port()) other->port()->line_cts(active);
}
void CrossLink::End::on_dtr(bool active) {
    if (other->port()) {
        other->port()->line_dsr(active);
        other->port()->line_dcd(active);
    }
}

LineEnd* Rs485Bus::attach() {
    taps_.push_back(std::make_unique<Tap>());
    taps_.back()->bus = this;
    return taps_.back().get();
}

void Rs485Bus::Tap::on_dtr(bool active) {
    if (active && !driving) driving_since = bus->m_.now();
    if (!active && driving) driving_until = bus->m_.now();
    driving = active;
}

void Rs485Bus::carry(Tap* from, const LineFrame& f) {
    Time now = m_.now();
    Time start = now > f.duration() ? now - f.duration() : 0;
    // The sender's driver must have been on since the frame's start and still be on now, at its
    // end.
    if (!from->driving || from->driving_since > start) {
        ++undriven;
        return;
    }
    LineFrame out = f;
    for (auto& t : taps_) {
        // A driver switched off during the frame still collides; one switched off exactly at its
        // start does not.
        if (t.get() == from || !(t->driving || t->driving_until > start)) continue;
        // Two drivers fight over the pair: the receivers see no intact frame.
        ++collisions;
        out.bits &= ~(1u << (out.count - 1));  // a broken stop bit
        break;
    }
    ++frames;
    for (auto& t : taps_)
        if (t->port()) t->port()->line_receive(out);
}

}  // namespace sim
