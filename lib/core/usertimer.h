// Tick-hook module: runs a user function on every OS timer tick (vector 9)
// at interrupt level, with a 32-bit tick count, eight stop-watches and eight
// count-down words advanced on the same ticks. Vector 0x1C is a second hook.
#pragma once

#include <cstdint>

#include "hal/hal.h"

using UserTimerFn = void (*)();

void UserTimerNop();

struct UserTimerStateType {
    volatile uint32_t lTickCount = 0;                  // ticks seen since InstallUserTimer
    volatile int16_t bInstalled = 0;                   // 1 while our handlers are in the vector table
    FarPtr OldVect9;                                   // handler at vector 9 before InstallUserTimer
    FarPtr OldVect1C;                                  // handler at vector 0x1C
    UserTimerFn volatile UserFunction = UserTimerNop;  // called on every counted tick
    UserTimerFn volatile SecondHook = UserTimerNop;    // called on every interrupt 0x1C
    volatile int16_t bBusy = 0;                        // re-entry guard of the vector-9 handler
    volatile uint32_t lStopWatch[8] = {};              // +1 per counted tick while running
    volatile uint16_t StopWatchRunning = 0;            // bit k: stop-watch k runs
    volatile uint32_t lCountDown[8] = {};              // -1 per counted tick while nonzero
};

extern UserTimerStateType UserTimerState;

// Puts the module's state back to that of a freshly loaded program.
void UserTimerResetModuleData();

int InstallUserTimer();
int RestoreUserTimer();
void InstallUserTimerFunction(UserTimerFn fn);
int StartStopWatch(int k);
int GetStopWatch(int k, uint32_t* value);
void TimerTick();
void TickHookIsr();
void TickHook2Isr();
