// The Q237 (and Q238) board's serial EEPROM on a bit-banged two-wire bus:
// SCL is the shared clock line PIO26, SDA is PIO14, write protect is PIO4
// (low: writes enabled). Four blocks chosen by the device byte
// (0xA0 + 2 x block to write, 0xA1 + 2 x block to read), 16-bit word
// addresses within a block. Operations answer -10 for a block outside 0..3.
#pragma once

#include <cstdint>

extern int16_t Q237_EE_NackFlag;    // SDA at the last acknowledge clock: 0x4000 = no acknowledge
extern int16_t Q237_EE_bInitWpPin;  // nonzero: make PIO4 an output before each change of WP

// Pin and bus primitives.
void Q237_EE_InitWpPin();
void Q237_EE_WriteEnable();
void Q237_EE_WriteProtect();
void Q237_EE_SdaDir(int16_t input);
void Q237_EE_SetScl(int16_t high);
void Q237_EE_SetSda(int16_t high);
uint16_t Q237_EE_GetSda();
void Q237_EE_Idle();
void Q237_EE_Start();
void Q237_EE_Stop();
void Q237_EE_GetAck();
void Q237_EE_SendAck();
void Q237_EE_SendByte(uint8_t value);
int16_t Q237_EE_RecvByte();
void Q237_EE_AckPoll(uint8_t device);

// Operations.
int16_t Q237_EE_RandomRead(int16_t block, int16_t address);
int16_t Q237_EE_CurrentRead(int16_t block);
int16_t Q237_EE_SeqRead(int16_t block, int16_t address, int16_t count, uint8_t* buffer);
int16_t Q237_EE_WriteByte(int16_t block, int16_t address, uint8_t value);
int16_t Q237_EE_PageWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer);
