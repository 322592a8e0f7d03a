// Watchdog refresh, the system flag byte and far peeks.
// The processor's watchdog takes the key words 0xAAAA, 0x5555 at 0xFFE6; the
// external watchdog wants a pulse on its PIO pin. While the flag byte at
// 0040:007A is 1 the operating system refreshes both on every tick.
#pragma once

#include <cstdint>

#include "hal/hal.h"

extern int16_t ExtWdtPin;   // PIO pin of the external watchdog's input
extern FarPtr SysFlagByte;  // 0040:007A: 1 = the OS refreshes the watchdogs

void RefreshWdt();
void RefreshExtWdt();
void RefreshWdtBoth();
void SysFlagOn();
void SysFlagOff();

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
uint32_t PeekDword(uint16_t segment, uint16_t offset);
