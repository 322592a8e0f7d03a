// The Q403 board's 14 DI lines in one 16-bit word at I/O port 0; channel n is bit n.
#pragma once

#include <cstdint>

extern uint16_t Q403_DI_Mask;  // 0x3FFF

int16_t Q403_Init();
uint16_t Q403_GetLibVersion();
int16_t Q403_Read_All_DI();
int16_t Q403_Read_One_DI(int16_t channel);  // a negative channel is refused: 0, no port read
