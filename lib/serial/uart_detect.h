// Expansion UART access and detection: the OX16C950's indexed control
// registers and receive FIFO level, its RS-485 half-duplex mode, the 16C850's
// identification and FIFO count, and the per-port kind and trigger tables.
#pragma once

#include <cstdint>

// Kind of each port (index port - 1): 188 processor port, 550, 850, 950.
extern int16_t (&UartType_)[8];
// Receive FIFO trigger level of each port (index port - 1).
extern int16_t (&TriggerLevel)[8];

// Puts the two tables back to the start values of a freshly loaded program.
void UartDetectResetModuleData();

void WriteIcr(int base, int index, int value);
int ReadIcr(int base, int index, int acr);
int _950_GetRFL(int base, int acr);
int IsOX16c950(int base);
uint8_t SetRs485HalfDuplexMode(int base, int on);
int Is16c850(int base);
int _850_GetFC(int base);
