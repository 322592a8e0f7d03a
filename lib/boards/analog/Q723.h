// The Q723: seven ±5 V A/D channels behind a multiplexer (field bits 4..6
// of port 0, written with the DO shadow), one ±5 V D/A output (chip select
// PIO1), and the board's DI/DO lines through the board DIO module.
#pragma once

#include <cstdint>

extern float Q723_ADGain, Q723_ADOffset, Q723_DAGain, Q723_DAOffset;
extern int16_t Q723_SettleTime;   // ms, 0..20
extern int16_t Q723_LastChannel;  // the channel the multiplexer was last set to by a read

uint16_t Q723_Init();  // bits of the calibration values replaced by defaults
uint16_t Q723_GetLibVersion();
float Q723_ReadADGain();
float Q723_ReadADOffset();
float Q723_ReadDAGain();
float Q723_ReadDAOffset();
void Q723_SetSettleTime(int16_t ms);
int16_t Q723_GetSettleTime();
// A negative channel would select another line: refused, no port write, result 0.
float Q723_ReadAD(int16_t channel);
float Q723_ReadADConvert(int16_t channel);
uint16_t Q723_ReadADRaw(int16_t channel);
float Q723_RawToVolts(int16_t raw);
void Q723_WriteDA(float value);
