// Processor registers outside the other blocks: the power-save and clock
// output control 0xFFF0 (bits 0-2 clock divisor, bit 8 clock output A off,
// bit 10 clock output B off, bit 15 power save) and the read-only
// identification word 0xFFF4.
#pragma once

#include <cstdint>

#include "sim/processor/machine.h"

namespace sim {

class CpuControl : public IoDevice {
public:
    static constexpr uint16_t kPowerSave = 0xFFF0;
    static constexpr uint16_t kIdent = 0xFFF4;

    CpuControl(Machine& m, uint16_t ident);
    void reset() { power_ = 0; }
    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    uint16_t power_register() const { return power_; }

private:
    uint16_t ident_;
    uint16_t power_ = 0;
};

}  // namespace sim
