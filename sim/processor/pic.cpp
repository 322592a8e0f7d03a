/*
 * Keeps the interrupt controller's registers and works out which source to offer the processor.
 * Changes to lines, latches and registers end in changed, which stores the winner in best_ and
 * tells the machine whether there is one. acknowledge hands out that stored winner, marks it in
 * service and has the next one worked out. A source in service holds back those of equal or lower
 * priority until an end-of-interrupt write clears its bit; priority 0 is the highest, 7 the
 * lowest.
 */
#include "sim/processor/pic.h"

#include <algorithm>

namespace sim {

namespace {
// Indexed by Irq. The timer's entry is only a default: acknowledge replaces it with the vector of
// the timer that asked.
constexpr uint8_t kVectors[int(Irq::Count)] = {0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x14};
constexpr uint8_t kTimerVectors[3] = {0x08, 0x12, 0x13};
// Bit 1 belongs to no source, so a bit b above 0 is source b - 1: bit 4 is index 3, Int0.
constexpr uint16_t kMaskBits[int(Irq::Count)] = {1 << 0, 1 << 2, 1 << 3, 1 << 4, 1 << 5,
                                                 1 << 6, 1 << 7, 1 << 8, 1 << 9, 1 << 10};
constexpr uint16_t kCtrlMask = 0x0008;
constexpr uint16_t kLevel = 0x0010;
constexpr uint16_t kTimerBit = 1 << 0, kDmaBits = 0x000C, kExternalBits = 0x01F0, kSerialBits = 0x0600;

bool is_external(int i) { return i >= int(Irq::Int0) && i <= int(Irq::Int4); }
// The source whose mask bit is b.
int source_of_bit(int b) { return b == 0 ? 0 : b - 1; }
}  // namespace

uint8_t Pic::vector_of(Irq s) { return kVectors[int(s)]; }
uint16_t Pic::mask_bit(Irq s) { return kMaskBits[int(s)]; }

Pic::Pic(Machine& m) : m_(m) {
    reset();
    m.on_reset([this] { reset(); });
}

void Pic::reset() {
    // Power-up: every source masked, lowest priority.
    for (int i = 0; i < int(Irq::Count); ++i) ctrl_[i] = kCtrlMask | 7;
    mask_ = 0;
    for (int i = 0; i < int(Irq::Count); ++i) mask_ |= kMaskBits[i];
    // A line still held high is forgotten too, so the next set_line(true) counts as a new edge.
    line_ = latch_ = level_ = 0;
    timer_latch_ = 0;
    in_service_ = 0;
    priority_mask_ = 7;
    changed();
}

static int control_index(uint16_t port) {
    // 0xFF32 timer, 0xFF34 DMA0, 0xFF36 DMA1, 0xFF38 INT0 .. 0xFF40 INT4, 0xFF42 COM2, 0xFF44 COM1.
    if (port < 0xFF32 || port > 0xFF45) return -1;
    // Relies on Irq following the order of the ports: 0xFF38 gives 3, Int0, and 0xFF44 gives 9,
    // Serial0.
    return (port - 0xFF32) / 2;
}

uint16_t Pic::io_read(uint16_t port, bool word) {
    uint16_t v = 0;
    bool high = (port & 1) && !word;
    uint16_t p = port & ~1;
    if (p == kMask) {
        v = mask_;
    } else if (p == kPriorityMask) {
        v = priority_mask_;
    } else if (p == kInService) {
        v = in_service_;
    } else if (p == kRequest) {
        v = requests();
    } else if (int i = control_index(p); i >= 0) {
        v = ctrl_[i];
    }
    // A byte read of an odd port gets the register's upper half.
    return high ? v >> 8 : v;
}

void Pic::io_write(uint16_t port, uint16_t value, bool word) {
    (void)word;
    uint16_t p = port & ~1;
    // Byte writes arrive with bit 15 clear, so they take the specific form below.
    if (p == kEoi && (value & 0x8000)) {
        // Non-specific: the in-service source of the highest priority is done.
        int best = -1;
        for (int i = 0; i < int(Irq::Count); ++i)
            if ((in_service_ & kMaskBits[i]) && (best < 0 || (ctrl_[i] & 7) < (ctrl_[best] & 7))) best = i;
        if (best >= 0) in_service_ &= ~kMaskBits[best];
    } else if (p == kEoi) {
        end_of_interrupt(uint8_t(value & 0x1F));
    } else if (p == kMask) {
        // 0x07FD is the ten source bits without bit 1. The mask register and bit 3 of each control
        // register are two views of one setting, so a write to either updates the other.
        mask_ = value & 0x07FD;
        for (int i = 0; i < int(Irq::Count); ++i)
            ctrl_[i] = (ctrl_[i] & ~kCtrlMask) | ((mask_ & kMaskBits[i]) ? kCtrlMask : 0);
    } else if (p == kPriorityMask) {
        priority_mask_ = value & 7;
    } else if (int i = control_index(p); i >= 0) {
        uint16_t keep = is_external(i) ? 0x001F : 0x000F;
        bool was_level = ctrl_[i] & kLevel;
        ctrl_[i] = value & keep;
        if (ctrl_[i] & kCtrlMask)
            mask_ |= kMaskBits[i];
        else
            mask_ &= ~kMaskBits[i];
        if (is_external(i)) {
            // set_line latches a rise in level mode as well; without this an old rise would become
            // a request once the line turns edge-triggered.
            if (was_level && !(ctrl_[i] & kLevel)) latch_ &= uint16_t(~kMaskBits[i]);
            level_ = (ctrl_[i] & kLevel) ? uint16_t(level_ | kMaskBits[i]) : uint16_t(level_ & ~kMaskBits[i]);
        }
    }
    changed();
}

void Pic::set_line(Irq src, bool high) {
    int i = idx(src);
    uint16_t bit = kMaskBits[i];
    if (bool(line_ & bit) == high) return;  // the ports tell their line at every register access
    if (high) {
        line_ |= bit;
        // A falling line leaves the latch alone, so an edge request outlives a short pulse and
        // waits to be acknowledged.
        latch_ |= bit;
    } else {
        line_ &= uint16_t(~bit);
    }
    changed();
}

void Pic::timer_request(int timer) {
    timer_latch_ |= uint8_t(1 << timer);
    changed();
}

uint16_t Pic::requests() const {
    // DMA and edge-triggered lines latch; level-triggered lines and the serial
    // ports (held while the cause lasts) request while the line is high.
    uint16_t r = uint16_t(latch_ & (kDmaBits | (kExternalBits & ~level_)));
    r |= uint16_t(line_ & (kSerialBits | (kExternalBits & level_)));
    if (timer_latch_) r |= kTimerBit;
    return r;
}

void Pic::changed() {
    // The highest pending, unmasked source above everything in service.
    int best = -1;
    if (uint16_t wanting = uint16_t(requests() & ~mask_)) {
        int best_pri = 8;
        // 8 lies below every real priority, so with nothing in service any source passes.
        int served_pri = 8;
        for (unsigned s = in_service_; s; s &= s - 1)
            served_pri = std::min(served_pri, int(ctrl_[source_of_bit(__builtin_ctz(s))] & 7));
        // Lowest source first, so that of equal priorities the first in the table wins.
        for (unsigned w = wanting; w; w &= w - 1) {
            int i = source_of_bit(__builtin_ctz(w));
            int pri = ctrl_[i] & 7;
            // Sources whose priority number is above the priority mask wait, even when unmasked.
            if (pri > int(priority_mask_)) continue;
            // Both tests are strict. With a priority 3 source in service, requests at 3 and 5 wait
            // and one at 2 gets through; a source also cannot interrupt itself.
            if (pri < best_pri && pri < served_pri) {
                best = i;
                best_pri = pri;
            }
        }
    }
    best_ = best;
    m_.pic_pending(best >= 0);
}

int Pic::acknowledge() {
    int best = best_;
    if (best < 0) return -1;
    in_service_ |= kMaskBits[best];
    int vec = kVectors[best];
    if (best == int(Irq::Timer)) {
        // The lowest timer goes first and the others stay latched. If timers 0 and 2 both wait,
        // this returns 0x08; timer 2 gets 0x13 only after the end of interrupt, because the timers
        // share one in-service bit.
        for (int t = 0; t < 3; ++t)
            if (timer_latch_ & (1 << t)) {
                timer_latch_ &= uint8_t(~(1 << t));
                timer_taken_ = uint8_t(t);
                vec = kTimerVectors[t];
                break;
            }
    } else {
        // Level-triggered and serial sources keep requesting while their line is high, so they are
        // taken again after the end of interrupt if the cause remains.
        latch_ &= uint16_t(~kMaskBits[best]);
    }
    changed();
    return vec;
}

void Pic::end_of_interrupt(uint8_t vector) {
    for (int i = 0; i < int(Irq::Count); ++i) {
        bool match = kVectors[i] == vector;
        // Any of the three timer vectors ends the shared timer bit.
        if (i == int(Irq::Timer)) match = vector == 0x08 || vector == 0x12 || vector == 0x13;
        if (match) in_service_ &= ~kMaskBits[i];
    }
    changed();
}

}  // namespace sim
