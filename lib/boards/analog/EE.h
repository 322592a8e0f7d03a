// The analog boards' own I2C EEPROM (2 KB: 8 blocks of 256 bytes, 16-byte
// write pages), reached by bit-banging PIO pins as the bus master. Which pins
// carry SDA and WP depends on the board, so EE_InitForBoard comes first.
// A missing acknowledge is never reported: the transfer runs on and the
// reader checks what it got.
#pragma once

#include <cstdint>

extern int16_t EE_SclPin;
extern int16_t EE_SdaPin;
extern int16_t EE_WpPin;          // high = protected
extern int16_t EE_SdaInMode;      // SetPioDir mode of SDA as an input: 1 pull-up, 2 none
extern int16_t EE_NackFlag;       // SDA level of a missing acknowledge; SCL rests while set
extern uint16_t EE_AckPollCount;  // tries of the last completed acknowledge poll
extern int16_t EE_BlockCount;     // 8 blocks of 256 bytes
extern int16_t EE_PageSize;       // bytes per write page

void EE_InitPins(int16_t scl, int16_t sda, int16_t wp, int16_t pullup);
int16_t EE_InitForBoard(int16_t model);                // 0, or -1 for a board without a known EEPROM wiring
int16_t EE_CheckAddr(int16_t block, int16_t address);  // 0, -10 block, -9 address
void EE_WriteEnable();
void EE_WriteProtect();
int16_t EE_RandomRead(int16_t block, int16_t address);
int16_t EE_CurrentRead(int16_t block);
int16_t EE_SeqRead(int16_t block, int16_t address, int16_t count, uint8_t* buffer);
int16_t EE_WriteByte(int16_t block, int16_t address, int16_t value);
int16_t EE_PageWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer);
int16_t EE_MultiWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer);  // also -2: past the end
