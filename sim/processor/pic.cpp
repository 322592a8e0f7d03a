#include "sim/processor/pic.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint8_t kVectors[int(Irq::Count)] = {0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x14};
constexpr uint8_t kTimerVectors[3] = {0x08, 0x12, 0x13};
constexpr uint16_t kMaskBits[int(Irq::Count)] = {1 << 0, 1 << 2, 1 << 3, 1 << 4, 1 << 5,
                                                 1 << 6, 1 << 7, 1 << 8, 1 << 9, 1 << 10};
constexpr uint16_t kCtrlMask = 0x0008;
constexpr uint16_t kLevel = 0x0010;

bool is_external(int i) { return i >= int(Irq::Int0) && i <= int(Irq::Int4); }
}  // namespace

uint8_t Pic::vector_of(Irq s) { return kVectors[int(s)]; }
uint16_t Pic::mask_bit(Irq s) { return kMaskBits[int(s)]; }

Pic::Pic(Machine& m) : m_(m) { reset(); }

void Pic::reset() {
    // Power-up: every source masked, lowest priority.
    for (int i = 0; i < int(Irq::Count); ++i) ctrl_[i] = kCtrlMask | 7;
    mask_ = 0;
    for (int i = 0; i < int(Irq::Count); ++i) mask_ |= kMaskBits[i];
    line_.fill(false);
    latch_.fill(false);
    timer_latch_ = 0;
    in_service_ = 0;
    priority_mask_ = 7;
    changed();
}

static int control_index(uint16_t port) {
    // 0xFF32 timer, 0xFF34 DMA0, 0xFF36 DMA1, 0xFF38 INT0 .. 0xFF40 INT4, 0xFF42 COM2, 0xFF44 COM1.
    if (port < 0xFF32 || port > 0xFF45) return -1;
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
        for (int i = 0; i < int(Irq::Count); ++i)
            if (requesting(i)) v |= kMaskBits[i];
    } else if (int i = control_index(p); i >= 0) {
        v = ctrl_[i];
    }
    return high ? v >> 8 : v;
}

void Pic::io_write(uint16_t port, uint16_t value, bool word) {
    (void)word;
    uint16_t p = port & ~1;
    if (p == kEoi && (value & 0x8000)) {
        // Non-specific: the in-service source of the highest priority is done.
        int best = -1;
        for (int i = 0; i < int(Irq::Count); ++i)
            if ((in_service_ & kMaskBits[i]) && (best < 0 || (ctrl_[i] & 7) < (ctrl_[best] & 7))) best = i;
        if (best >= 0) in_service_ &= ~kMaskBits[best];
    } else if (p == kEoi) {
        end_of_interrupt(uint8_t(value & 0x1F));
    } else if (p == kMask) {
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
        if (is_external(i) && was_level && !(ctrl_[i] & kLevel)) latch_[i] = false;
    }
    changed();
}

void Pic::set_line(Irq src, bool high) {
    int i = idx(src);
    if (line_[i] == high) return;  // the ports tell their line at every register access
    line_[i] = high;
    if (high) latch_[i] = true;
    changed();
}

void Pic::timer_request(int timer) {
    timer_latch_ |= uint8_t(1 << timer);
    changed();
}

bool Pic::requesting(int i) const {
    if (i == int(Irq::Timer)) return timer_latch_ != 0;
    if (i == int(Irq::Dma0) || i == int(Irq::Dma1)) return latch_[i];
    if (is_external(i)) return (ctrl_[i] & kLevel) ? line_[i] : latch_[i];
    return line_[i];  // serial ports: held while the cause lasts
}

void Pic::changed() {
    // The highest pending, unmasked source above everything in service.
    int best = -1;
    int best_pri = 8;
    int served_pri = 8;
    for (int i = 0; i < int(Irq::Count); ++i)
        if (in_service_ & kMaskBits[i]) served_pri = std::min(served_pri, int(ctrl_[i] & 7));
    for (int i = 0; i < int(Irq::Count); ++i) {
        if (!requesting(i) || (mask_ & kMaskBits[i])) continue;
        int pri = ctrl_[i] & 7;
        if (pri > int(priority_mask_)) continue;
        if (pri < best_pri && pri < served_pri) {
            best = i;
            best_pri = pri;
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
        for (int t = 0; t < 3; ++t)
            if (timer_latch_ & (1 << t)) {
                timer_latch_ &= uint8_t(~(1 << t));
                timer_taken_ = uint8_t(t);
                vec = kTimerVectors[t];
                break;
            }
    } else {
        latch_[best] = false;
    }
    changed();
    return vec;
}

void Pic::end_of_interrupt(uint8_t vector) {
    for (int i = 0; i < int(Irq::Count); ++i) {
        bool match = kVectors[i] == vector;
        if (i == int(Irq::Timer)) match = vector == 0x08 || vector == 0x12 || vector == 0x13;
        if (match) in_service_ &= ~kMaskBits[i];
    }
    changed();
}

}  // namespace sim
