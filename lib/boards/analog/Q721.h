// The Q721: one ±5 V A/D input (no multiplexer), one ±5 V D/A output (chip
// select PIO1), DI/DO through the board DIO module.
#pragma once

#include <cstdint>

extern float Q721_ADGain, Q721_ADOffset, Q721_DAGain, Q721_DAOffset;

uint16_t Q721_Init();
uint16_t Q721_GetLibVersion();
float Q721_ReadADGain();
float Q721_ReadADOffset();
float Q721_ReadDAGain();
float Q721_ReadDAOffset();
float Q721_ReadAD();
void Q721_WriteDA(float value);
