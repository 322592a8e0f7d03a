// Inputs of the boards whose DI lines sit at I/O port 1 (Q405, Q401), masked
// with the board DIO module's DI mask; their outputs stay with that module.
#pragma once

#include <cstdint>

int16_t Q405_Read_All_DI();
int16_t Q405_Read_One_DI(int16_t channel);  // a negative channel is refused: 0, no port read
