// The Q722: three ±5 V A/D channels (multiplexer field bits 6..7 of port 0,
// with the DO shadow), one ±5 V D/A output (chip select PIO10), and its own
// DI/DO calls with both masks fixed at 0x0F on the board DIO module's shadow.
// Its EEPROM data line is PIO14, the converters' data line, so the A/D
// converter is deselected before the EEPROM is used.
#pragma once

#include <cstdint>

extern float Q722_ADGain, Q722_ADOffset, Q722_DAGain, Q722_DAOffset;
extern int16_t Q722_SettleTime;
extern int16_t Q722_LastChannel;

uint16_t Q722_Init();
uint16_t Q722_GetLibVersion();
float Q722_ReadADGain();
float Q722_ReadADOffset();
float Q722_ReadDAGain();
float Q722_ReadDAOffset();
void Q722_SetSettleTime(int16_t ms);
int16_t Q722_GetSettleTime();
// A negative channel would select another line: refused, no port write, result 0.
float Q722_ReadAD(int16_t channel);
void Q722_SelectADChannel(int16_t channel);
uint16_t Q722_ReadADRaw();
float Q722_RawToVolts(int16_t raw);
void Q722_WriteDA(int16_t channel, float value);  // one output: the channel is not used
int16_t Q722_Read_All_DI();
int16_t Q722_Read_One_DI(int16_t channel);
void Q722_Write_All_DO(int16_t value);
void Q722_Write_One_DO(int16_t channel, int16_t status);
