// The Q611: 0..20 mA A/D inputs behind an eight-way multiplexer whose field
// (bits 0..2) is all of port 0; the board has no DI/DO lines and no D/A.
#pragma once

#include <cstdint>

extern float Q611_ADGain, Q611_ADOffset;

uint16_t Q611_Init();
uint16_t Q611_GetLibVersion();
float Q611_ReadADGain();
float Q611_ReadADOffset();
// A negative channel would select another line: refused, no port write, result 0.
float Q611_ReadAD(int16_t channel);
