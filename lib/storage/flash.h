// The controller's JEDEC-command flash at the top of the address space (512 KB
// from segment 0x8000 or 256 KB from 0xC000): identification, 64 KB sector
// erase and byte programming. The top segment 0xF000 holds the start-up code
// and is never erased or programmed.
#pragma once

#include <cstdint>

#include "hal/hal.h"

extern uint16_t FlashBaseSeg;      // lowest segment erase and program accept
extern uint16_t FlashId;           // manufacturer code (low byte), device code (high byte)
extern uint16_t FlashSizeK;        // 0 unknown, 256 or 512
extern uint16_t FlashProtectMask;  // bit i: sector i reports itself protected

void FlashUnlock();
void FlashCommand(uint8_t command);
void FlashReadMode();
int16_t FlashWaitDone(FarPtr address);  // 0 done, 1 the chip's time limit, 2 poll limit
int16_t FlashEraseSector(uint16_t segment);
int16_t FlashProgramByte(uint16_t segment, uint16_t offset, uint8_t value);
int16_t FlashProbeBoot();
uint16_t FlashDetect();
void FlashScanProtect(uint16_t size_k);

// Back to the values of a freshly loaded program (undetected), for a program
// image that runs on a new machine (tests, the host tool).
void FlashResetModuleData();
