// The Q404 board's 13 DO lines in one 16-bit word at I/O port 0, with their
// own mask and shadow. Channels 0 to 6 are bits 0 to 6, channels 7 to 12 bits
// 8 to 13; bit 7 has no line.
#pragma once

#include <cstdint>

extern uint16_t Q404_DO_Mask;  // 0x3F7F
extern int16_t Q404_iMem_DO;   // DO shadow, in the port's bit layout

int16_t Q404_Init();
uint16_t Q404_GetLibVersion();
void Q404_Write_All_DO(int16_t value);
// A negative channel is refused: the write changes nothing and writes no port, the read answers 0.
void Q404_Write_One_DO(int16_t channel, int16_t status);
int16_t Q404_Read_All_DO();
int16_t Q404_Read_One_DO(int16_t channel);
