/*
 * Puts two handlers into the interrupt vector table and, on each vector-9 tick, advances the
 * counters before calling the user function. InstallUserTimer saves the old vectors and
 * RestoreUserTimer writes them back. Foreground calls and the handler share one state structure,
 * so the stop-watch calls hold interrupts off while they use it.
 */
#include "lib/core/usertimer.h"

#include "lib/core/errors.h"
#include "lib/core/system.h"

namespace {
constexpr uint8_t kVect9 = 0x09;
constexpr uint8_t kVect1C = 0x1C;
}  // namespace

UserTimerStateType UserTimerState;

// The saved vectors are wiped as well, so RestoreUserTimer has to come before this while the hooks
// are installed.
void UserTimerResetModuleData() { UserTimerState = UserTimerStateType{}; }

void UserTimerNop() {}

int InstallUserTimer() {
    // A second install would save our own handlers as the old ones, and the restore could then
    // never bring the real ones back.
    if (UserTimerState.bInstalled) return 1;
    UserTimerState.bInstalled = 1;
    uint16_t flags = hal_save_disable();
    UserTimerState.OldVect9 = GetIntVect(kVect9);
    SetIntVect(kVect9, hal_isr_address(TickHookIsr));
    UserTimerState.OldVect1C = GetIntVect(kVect1C);
    SetIntVect(kVect1C, hal_isr_address(TickHook2Isr));
    UserTimerState.lTickCount = 0;
    hal_restore(flags);
    return 0;
}

int RestoreUserTimer() {
    if (UserTimerState.bInstalled) {
        uint16_t flags = hal_save_disable();
        UserTimerState.bInstalled = 0;
        SetIntVect(kVect9, UserTimerState.OldVect9);
        SetIntVect(kVect1C, UserTimerState.OldVect1C);
        hal_restore(flags);
    }
    return 0;
}

void InstallUserTimerFunction(UserTimerFn fn) {
    // Null is ignored, so the handler can call the pointer without a test.
    if (fn) UserTimerState.UserFunction = fn;
}

int StartStopWatch(int k) {
    if (k < 0 || k > 7) return kErrStopWatch;
    uint16_t flags = hal_save_disable();
    UserTimerState.lStopWatch[k] = 0;
    UserTimerState.StopWatchRunning = uint16_t(UserTimerState.StopWatchRunning | (1u << k));
    hal_restore(flags);
    return 0;
}

int GetStopWatch(int k, uint32_t* value) {
    if (k < 0 || k > 7) return kErrStopWatch;
    // The 32-bit value must not be read while a tick is halfway through changing it.
    uint16_t flags = hal_save_disable();
    *value = UserTimerState.lStopWatch[k];
    hal_restore(flags);
    return 0;
}

void TimerTick() {
    UserTimerState.lTickCount = UserTimerState.lTickCount + 1;
    for (int k = 0; k < 8; ++k) {
        if (UserTimerState.StopWatchRunning & (1u << k))
            UserTimerState.lStopWatch[k] = UserTimerState.lStopWatch[k] + 1;
        // A count-down stops at 0 and does not wrap round.
        if (UserTimerState.lCountDown[k] != 0) UserTimerState.lCountDown[k] = UserTimerState.lCountDown[k] - 1;
    }
}

void TickHookIsr() {
    // A tick that comes while the user function still runs is not counted.
    if (UserTimerState.bBusy) return;
    // The guard is set before interrupts come back on; otherwise a tick between the two steps
    // would enter the user function a second time.
    UserTimerState.bBusy = 1;
    hal_enable();
    TimerTick();
    UserTimerState.UserFunction();
    UserTimerState.bBusy = 0;
}

void TickHook2Isr() { UserTimerState.SecondHook(); }
