// The Q725: A/D channel 0 measures 0..20 mA, channel 1 0..10 V (multiplexer
// field bits 4..5 of port 0, with the DO shadow); two 0..10 V D/A outputs
// clocked on the shared clock line PIO26, data on PIO11 (output 0) and PIO1
// (output 1), each loaded by its latch bit in port 0 (0x40, 0x80).
#pragma once

#include <cstdint>

extern float Q725_ADGain[2], Q725_ADOffset[2], Q725_DAGain[2], Q725_DAOffset[2];
extern int16_t Q725_SettleTime;
extern int16_t Q725_LastChannel;

uint16_t Q725_Init();  // bits 0..3 channel 0, bits 4..7 channel 1: values replaced by defaults
uint16_t Q725_GetLibVersion();
float Q725_ReadADGain(int16_t channel);
float Q725_ReadADOffset(int16_t channel);
float Q725_ReadDAGain(int16_t channel);
float Q725_ReadDAOffset(int16_t channel);
void Q725_SetSettleTime(int16_t ms);
int16_t Q725_GetSettleTime();
float Q725_ReadAD(int16_t channel);  // mA on channel 0, V on channel 1
void Q725_WriteDA(int16_t channel, float value);
void Q725_SelectADChannel(int16_t channel);
uint16_t Q725_ReadADRaw();
float Q725_RawToValue(int16_t raw, int16_t channel);
