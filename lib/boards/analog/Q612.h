// The Q612: 0..20 mA A/D inputs behind a four-way multiplexer (field bits
// 6..7 of port 0, with the DO shadow) and DI/DO through the board DIO module.
#pragma once

#include <cstdint>

extern float Q612_ADGain, Q612_ADOffset;

uint16_t Q612_Init();
uint16_t Q612_GetLibVersion();
float Q612_ReadADGain();
float Q612_ReadADOffset();
// A negative channel would select another line: refused, no port write, result 0.
float Q612_ReadAD(int16_t channel);
