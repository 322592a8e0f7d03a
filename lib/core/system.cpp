/*
 * Finds out which controller it runs on, sets the clock-dependent constants to match, and offers
 * delays, tick reads and vector access built on them. InitLib comes first: it runs the speed check
 * once, and Delay then takes its timer count and poll limit from the result. All changeable values
 * sit in one structure, and the published names are references into it.
 */
#include "lib/core/system.h"

#include "hal/hal.h"

FarPtr TimeTicks = MK_FP(0x0040, 0x006C);
FarPtr IntVect = MK_FP(0x0000, 0x0000);
FarPtr __OsType__ = MK_FP(0xF000, 0x0015);
SystemState SystemModule;
// These names are aliases of the structure's members, so SystemResetModuleData resets them too by
// assigning the structure.
uint16_t& Unit_ms = SystemModule.Unit_ms;
uint16_t& Unit_ms1 = SystemModule.Unit_ms1;
uint16_t& Unit_ms2 = SystemModule.Unit_ms2;
#ifndef KELM_OLD_CORE
uint16_t& DelayCnt_ms = SystemModule.DelayCnt_ms;
uint16_t& DelayCnt_ms1 = SystemModule.DelayCnt_ms1;
uint16_t& DelayCnt_ms2 = SystemModule.DelayCnt_ms2;
#endif
int16_t& bNeedSetSpeed = SystemModule.bNeedSetSpeed;
uint32_t& __BaudDiv__ = SystemModule.__BaudDiv__;
int16_t& _CpuSpeed = SystemModule._CpuSpeed;
uint16_t& STD_PORT = SystemModule.STD_PORT;
int16_t& InitLibPending = SystemModule.InitLibPending;
uint16_t& DelayTimerPort = SystemModule.DelayTimerPort;

void SystemResetModuleData() { SystemModule = SystemState{}; }

namespace {
constexpr uint16_t kPowerSave = 0xFFF0;
constexpr uint16_t kClockAOff = 0x0100;
constexpr uint16_t kClockBOff = 0x0400;
constexpr uint16_t kIdent = 0xFFF4;
constexpr uint16_t kIdent80MHz = 0x85D9;
constexpr uint16_t kConsoleAt80 = 0xFF82;  // status register of the port at 0xFF80
#ifndef KELM_OLD_CORE
constexpr uint16_t kConsoleAt10 = 0xFF12;  // of the port at 0xFF10

constexpr uint16_t kTimerMaxA = 2;
constexpr uint16_t kTimerControl = 6;
// Enable with the enable-write bit, continuous, internal clock, no interrupt.
constexpr uint16_t kTimerRun = 0xC001;
constexpr uint16_t kTimerMaxCount = 0x0020;
#endif

void set_80mhz() {
    _CpuSpeed = 80;
    // 80 MHz / 16 = 5,000,000 for the baud divisor, and 80 MHz / 4 gives 20,000 timer counts in a
    // millisecond.
    __BaudDiv__ = 5000000;
    Unit_ms = 20000;
    Unit_ms1 = 2000;
    Unit_ms2 = 200;
#ifndef KELM_OLD_CORE
    DelayCnt_ms = 2500;
    DelayCnt_ms1 = 250;
    DelayCnt_ms2 = 25;
#endif
}

// A 20.2752 MHz clock.
void set_20mhz() {
    _CpuSpeed = 20;
    __BaudDiv__ = 1267200;
    // 20.2752 MHz / 4 makes 5068.8 counts in a millisecond, rounded to 5069.
    Unit_ms = 5069;
    Unit_ms1 = 507;
    Unit_ms2 = 50;
#ifndef KELM_OLD_CORE
    DelayCnt_ms = 500;
    DelayCnt_ms1 = 50;
    DelayCnt_ms2 = 5;
#endif
}

void change_power_register(uint16_t set, uint16_t clear) {
    uint16_t v = hal_inw(kPowerSave);
    // The clear mask is applied last, so a bit named in both masks ends up 0.
    hal_outw(kPowerSave, uint16_t((v | set) & ~clear));
}

// Both callers hold interrupts off around this, so a tick cannot change the counter between its
// two halves.
uint32_t read_ticks() { return hal_peekd(TimeTicks); }
}  // namespace

void InitLib() {
#ifndef KELM_OLD_CORE
    DisableCpuClockAB();
#endif
    // The flag is dropped before the check, so later InitLib calls leave the constants alone until
    // SystemResetModuleData sets it again.
    if (InitLibPending) {
        InitLibPending = 0;
        CheckCpuSpeed();
    }
}

void CheckCpuSpeed() {
    // When neither the identification word nor the type byte is known, the speed constants and
    // STD_PORT keep the values they had.
    bNeedSetSpeed = 0;
    if (hal_inw(kIdent) == kIdent80MHz) set_80mhz();
    // The type byte comes second: a 20 MHz controller wins over the identification word.
    switch (hal_peekb(__OsType__)) {
        case 0x10:
        case 0x40:
            set_20mhz();
            STD_PORT = kConsoleAt80;
            break;
#ifndef KELM_OLD_CORE
        case 0x12:
        case 0x15:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x42:
        case 0x50:
        case 0x60:
            STD_PORT = kConsoleAt80;
            break;
        case 0x21:
        case 0x22:
        case 0x24:
        case 0x25:
        case 0x26:
            STD_PORT = kConsoleAt10;
            break;
#else
        case 0x12:
        case 0x15:
        case 0x30:
        case 0x32:
        case 0x33:
        case 0x42:
        case 0x50:
            STD_PORT = kConsoleAt80;
            break;
#endif
        default:
            break;
    }
}

void DisableCpuClockAB() { change_power_register(kClockAOff | kClockBOff, 0); }
void EnableCpuClockA() { change_power_register(0, kClockAOff); }
void EnableCpuClockB() { change_power_register(0, kClockBOff); }

#ifndef KELM_OLD_CORE
void Delay(uint16_t ms) {
    uint16_t p = DelayTimerPort;
    // The count is zeroed once, not for each millisecond: the timer runs on between passes, so the
    // loop's own time does not add up over a long delay.
    hal_outw(p, 0);
    hal_outw(uint16_t(p + kTimerMaxA), Unit_ms);
    for (uint16_t i = 0; i < ms; ++i) {
        // Writing the control word also clears the max-count flag.
        hal_outw(uint16_t(p + kTimerControl), kTimerRun);
        // Bounded, so that a stopped timer cannot hang us.
        for (uint16_t polls = 0; polls < DelayCnt_ms; ++polls)
            if (hal_inw(uint16_t(p + kTimerControl)) & kTimerMaxCount) break;
    }
}
#endif

// Zero picks the timer at 0xFF50; every other value picks the one at 0xFF58 and answers 1.
int SetDelayTimer(int which) {
    if (which == 0) {
        DelayTimerPort = 0xFF50;
        return 0;
    }
    DelayTimerPort = 0xFF58;
    return 1;
}

// Interrupts are on when this returns, whatever they were before; code that must keep them off
// calls GetTimeTicks_ISR.
uint32_t GetTimeTicks() {
    hal_disable();
    uint32_t t = read_ticks();
    hal_enable();
    return t;
}

uint32_t GetTimeTicks_ISR() {
    uint16_t flags = hal_save_disable();
    uint32_t t = read_ticks();
    hal_restore(flags);
    return t;
}

void DelayMs(uint16_t ms) {
    // Without this test a zero delay would still wait for the next tick.
    if (ms == 0) return;
    // With s = 100 and ms = 3 the first loop ends at 101 and the second at 104, so the wait lasts
    // at least 3 full ticks and less than 4 from the call.
    uint32_t s = GetTimeTicks();
    while (GetTimeTicks() == s) {
    }
    // Whole ticks from the first edge; unsigned, so a counter wrap does no harm.
    while (GetTimeTicks() - (s + 1) < ms) {
    }
}

uint16_t LongDiv(uint32_t a, uint32_t b) {
    if (b == 0) return 0;
    uint32_t q = a / b;
    // The processor's 32/16 divide traps on a quotient beyond 16 bits; we answer the largest one.
    return q > 0xFFFF ? 0xFFFF : uint16_t(q);
}

// A vector takes four bytes, so vector 9 lies at offset 36.
FarPtr GetIntVect(uint8_t n) { return FarPtr::from_raw(hal_peekd(IntVect + n * 4)); }

void SetIntVect(uint8_t n, FarPtr handler) {
    uint16_t flags = hal_save_disable();
    hal_poked(IntVect + n * 4, handler.raw());
    hal_restore(flags);
}

int IntNull_0() { return 0; }
int IntNull_1() { return 1; }
void VoidNull() {}
