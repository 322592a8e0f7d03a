// Start-up, the clock-dependent constants, busy-wait delays on a processor
// timer and on the millisecond counter, the counter read, a 32/32-bit
// division with a 16-bit quotient, and the fillers of the dispatch tables.
//
// Built with KELM_OLD_CORE this is the older library of the encoder
// programs: InitLib leaves the clock outputs alone, CheckCpuSpeed knows
// fewer type bytes, and there is no Delay nor its poll limits.
#pragma once

#include <cstdint>

#include "hal/hal.h"

extern FarPtr TimeTicks;   // 0040:006C, the OS's 32-bit millisecond counter
extern FarPtr IntVect;     // 0000:0000, the interrupt vector table
extern FarPtr __OsType__;  // F000:0015, the controller type byte in ROM

// The clock-dependent constants and the start-up state, with the values a
// freshly loaded program has: the built-in 40 MHz constants.
struct SystemState {
    uint16_t Unit_ms = 10000;  // timer counts in 1 ms (timer clock = processor clock / 4)
    uint16_t Unit_ms1 = 1000;  // in 0.1 ms
    uint16_t Unit_ms2 = 100;   // in 0.01 ms
#ifndef KELM_OLD_CORE
    uint16_t DelayCnt_ms = 1000;  // most timer polls in one millisecond of Delay
    uint16_t DelayCnt_ms1 = 100;
    uint16_t DelayCnt_ms2 = 10;
#endif
    int16_t bNeedSetSpeed = 1;
    uint32_t __BaudDiv__ = 2500000;  // processor clock / 16, the COM1/COM2 divisor base
    int16_t _CpuSpeed = 40;          // MHz
    uint16_t STD_PORT = 0xFF12;      // status register of the console's processor serial port
    int16_t InitLibPending = 1;
    uint16_t DelayTimerPort = 0xFF50;  // count register of the timer Delay uses
};
extern SystemState SystemModule;

extern uint16_t& Unit_ms;
extern uint16_t& Unit_ms1;
extern uint16_t& Unit_ms2;
#ifndef KELM_OLD_CORE
extern uint16_t& DelayCnt_ms;
extern uint16_t& DelayCnt_ms1;
extern uint16_t& DelayCnt_ms2;
#endif
extern int16_t& bNeedSetSpeed;
extern uint32_t& __BaudDiv__;
extern int16_t& _CpuSpeed;
extern uint16_t& STD_PORT;
extern int16_t& InitLibPending;
extern uint16_t& DelayTimerPort;

// Puts the constants and the start-up state back to those of a freshly loaded program.
void SystemResetModuleData();

void InitLib();
void CheckCpuSpeed();
void DisableCpuClockAB();
void EnableCpuClockA();
void EnableCpuClockB();
#ifndef KELM_OLD_CORE
void Delay(uint16_t ms);
#endif
int SetDelayTimer(int which);
uint32_t GetTimeTicks();
uint32_t GetTimeTicks_ISR();
void DelayMs(uint16_t ms);
uint16_t LongDiv(uint32_t a, uint32_t b);
// Vector n of the table at IntVect. The write holds interrupts off, so no
// interrupt finds the vector half written.
FarPtr GetIntVect(uint8_t n);
void SetIntVect(uint8_t n, FarPtr handler);
int IntNull_0();
int IntNull_1();
void VoidNull();
