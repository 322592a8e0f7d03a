// The processor's interrupt controller: one control register per source
// (priority bits 0-2, mask bit 3, level-trigger bit 4 on the external lines),
// the mask register 0xFF28, in-service bits and the specific end-of-interrupt
// register 0xFF22 that takes the vector number.
#pragma once

#include <array>
#include <cstdint>

#include "sim/processor/machine.h"

namespace sim {

enum class Irq : uint8_t { Timer, Dma0, Dma1, Int0, Int1, Int2, Int3, Int4, Serial1, Serial0, Count };
// Serial0 is the port at 0xFF80 (COM1, vector 0x14), Serial1 the one at 0xFF10 (COM2, 0x11).

class Pic : public IoDevice {
public:
    static constexpr uint16_t kEoi = 0xFF22;
    static constexpr uint16_t kPollStatus = 0xFF26;
    static constexpr uint16_t kMask = 0xFF28;
    static constexpr uint16_t kPriorityMask = 0xFF2A;
    static constexpr uint16_t kInService = 0xFF2C;
    static constexpr uint16_t kRequest = 0xFF2E;
    static constexpr uint16_t kControlBase = 0xFF32;  // timer; then 0xFF34 .. 0xFF44

    explicit Pic(Machine& m);
    void reset();

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    // A source's request line. Internal sources and level-triggered external
    // lines are serviced while the line is high; edge-triggered lines latch a
    // request on a rising edge. For the timer the vector names which timer.
    void set_line(Irq src, bool high);
    void timer_request(int timer);  // latched request of timer 0, 1 or 2

    // The vector to take now, or -1; taking it sets the in-service bit.
    int acknowledge();
    void end_of_interrupt(uint8_t vector);

    uint16_t control(Irq src) const { return ctrl_[idx(src)]; }
    uint16_t mask() const { return mask_; }
    uint16_t in_service() const { return in_service_; }
    static uint8_t vector_of(Irq src);
    static uint16_t mask_bit(Irq src);

private:
    static constexpr int idx(Irq s) { return int(s); }
    // Works out the source to take next whenever a line, mask, priority or
    // in-service bit changes, so that a hal call with nothing pending asks nothing.
    void changed();
    int best_ = -1;

    Machine& m_;
    std::array<uint16_t, int(Irq::Count)> ctrl_{};
    // Per source, in its mask-register bit: the line's level, a latched edge,
    // and (external lines) level triggering.
    uint16_t line_ = 0, latch_ = 0, level_ = 0;
    uint16_t requests() const;
    uint8_t timer_latch_ = 0;  // bit k: timer k requests
    uint8_t timer_taken_ = 0;  // timer whose vector is in service
    uint16_t mask_ = 0;
    uint16_t in_service_ = 0;
    uint16_t priority_mask_ = 7;
};

}  // namespace sim
