// The controller's 2 KB serial EEPROM on a bit-banged two-wire bus: SCL on the
// shared clock line PIO26, SDA on PIO3, write protect on PIO2. Eight blocks of
// 256 bytes; block 0 belongs to the system software, block 7 bytes 254-255
// hold the flash-disk layout word.
#pragma once

#include <cstdint>

extern int16_t EepromNackFlag;      // SDA at the last acknowledge clock: 8 = no acknowledge
extern int16_t EepromWritePending;  // a write cycle may still run in the chip
extern void (*EepromClockPulse)();  // one SCL pulse

// Bus primitives.
void EepromSdaDir(int16_t input);
void EepromSetSda(int16_t level);
uint16_t EepromGetSda();
void EepromStart();
void EepromStop();
void EepromGetAck();
void EepromSendAck();
void EepromOutByte(uint8_t value);
uint8_t EepromInByte();
int16_t EepromSelect(uint8_t device);

// Operations: 0 (or the byte) on success, -1 when the chip cannot be selected.
int16_t EepromReadBlock(int16_t block, int16_t address, int16_t count, uint8_t* buffer);
int16_t EepromWriteBlock(int16_t block, int16_t address, int16_t count, const uint8_t* buffer);
uint8_t EepromReadNext(int16_t block);
int16_t EepromReadByte(int16_t block, int16_t address);
int16_t EepromWriteByte(int16_t block, int16_t address, uint8_t value);
void EepromProtect();
void EepromUnprotect();
