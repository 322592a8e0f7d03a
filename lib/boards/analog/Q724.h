// The Q724: four 0..10 V A/D channels (multiplexer field bits 6..7 of port
// 0, with the DO shadow) and DO lines through the board DIO module; no D/A.
#pragma once

#include <cstdint>

extern float Q724_ADGain, Q724_ADOffset;
extern int16_t Q724_SettleTime;
extern int16_t Q724_LastChannel;

uint16_t Q724_Init();
uint16_t Q724_GetLibVersion();
float Q724_ReadADGain();
float Q724_ReadADOffset();
void Q724_SetSettleTime(int16_t ms);
int16_t Q724_GetSettleTime();
// A negative channel would select another line: refused, no port write, result 0.
float Q724_ReadAD(int16_t channel);
void Q724_SelectADChannel(int16_t channel);
uint16_t Q724_ReadADRaw();
float Q724_RawToVolts(int16_t raw);
