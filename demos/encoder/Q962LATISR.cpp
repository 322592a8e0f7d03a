// The latch demos' interrupt handlers and their install and restore calls.
// Built with KELM_Q961 for the Q961 (two axes, INT4 untouched).
#include "demos/encoder/latch_isr.h"
#include "lib/core/system.h"

volatile int32_t LatchCount[ENC_AXES];
FarPtr SavedLatchVector[ENC_AXES];

namespace {
constexpr uint16_t kEoi = 0xFF22;
constexpr uint16_t kMask = 0xFF28;

struct LatchLine {
    uint8_t vector;
    uint16_t mask_bit;
    int16_t (*read)(int32_t*);
    IsrFn isr;
};

const LatchLine kLines[ENC_AXES] = {
    {0x0C, 0x0010, ReadEncoder_1, LatchIsr_1},
    {0x0D, 0x0020, ReadEncoder_2, LatchIsr_2},
#ifndef KELM_Q961
    {0x10, 0x0100, ReadEncoder_3, LatchIsr_3},
#endif
};

void latch_isr(int axis) {
    const LatchLine& l = kLines[axis - 1];
    int32_t v = LatchCount[axis - 1];
    l.read(&v);
    LatchCount[axis - 1] = v;
    hal_outw(kEoi, l.vector);
}

// An index pulse between the offset and the segment word would jump through a
// half-written vector, so the line is masked while its vector changes.
void write_vector_masked(const LatchLine& l, FarPtr v) {
    uint16_t mask = hal_inw(kMask);
    if (!(mask & l.mask_bit)) hal_outw(kMask, uint16_t(mask | l.mask_bit));
    FarPtr slot = IntVect + l.vector * 4;
    hal_pokew(slot, v.off);
    hal_pokew(slot + 2, v.seg);
}

void install(int axis) {
    const LatchLine& l = kLines[axis - 1];
    SavedLatchVector[axis - 1] = FarPtr::from_raw(hal_peekd(IntVect + l.vector * 4));
    write_vector_masked(l, hal_isr_address(l.isr));
    hal_outw(kMask, uint16_t(hal_inw(kMask) & ~l.mask_bit));
}

// The line stays masked afterwards.
void restore(int axis) {
    const LatchLine& l = kLines[axis - 1];
    FarPtr saved = SavedLatchVector[axis - 1];
    if (saved.is_null()) return;
    write_vector_masked(l, saved);
}
}  // namespace

void LatchIsr_1() { latch_isr(1); }
void LatchIsr_2() { latch_isr(2); }
void InstallLatchIsr_1() { install(1); }
void InstallLatchIsr_2() { install(2); }
void RestoreLatchIsr_1() { restore(1); }
void RestoreLatchIsr_2() { restore(2); }
#ifndef KELM_Q961
void LatchIsr_3() { latch_isr(3); }
void InstallLatchIsr_3() { install(3); }
void RestoreLatchIsr_3() { restore(3); }
#endif
