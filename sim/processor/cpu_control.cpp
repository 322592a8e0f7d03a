/*
 * Serves two word registers, one writable and one fixed, by word or by byte.
 */
#include "sim/processor/cpu_control.h"

namespace sim {

CpuControl::CpuControl(Machine& m, uint16_t ident) : ident_(ident) {
    m.map_io(0xFFF0, 0xFFF1, this);
    m.map_io(0xFFF4, 0xFFF5, this);
    m.on_reset([this] { reset(); });
}

uint16_t CpuControl::io_read(uint16_t port, bool word) {
    // Clearing the low bit makes both byte addresses select the same word.
    uint16_t v = (port & ~1) == kIdent ? ident_ : power_;
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void CpuControl::io_write(uint16_t port, uint16_t value, bool word) {
    if ((port & ~1) != kPowerSave) return;  // the identification word is read-only
    // A byte write keeps the other half: 0x8003 with 0x01 written at 0xFFF1 becomes 0x0103.
    if (word)
        power_ = value;
    else if (port & 1)
        power_ = uint16_t((power_ & 0x00FF) | (value << 8));
    else
        power_ = uint16_t((power_ & 0xFF00) | (value & 0xFF));
}

}  // namespace sim
