// Driver of the Q962 three-axis encoder counter board: detection of the board
// generation, counting mode and XOR per axis, line states, counter reset,
// 24- and 32-bit count reads with software presets, and the index latch.
// Call InitLib first, then Q962_Init: InitLib stops clock output A, which
// Q962_Init starts again.
//
// Built with KELM_ENCODER_OLD (version 0x1003) there are no presets and no
// latch calls, and a mode or XOR change keeps the count.
#pragma once

#include <cstdint>

#include "lib/boards/encoder/quad_counter.h"

extern int16_t bQ962_New;      // hardware ID found by Q962_Init (0x73), 0 for the old board
extern uint8_t q962reg[3][5];  // per axis: control, byte 3, byte 2, byte 1, byte 0 ports

// Module data whose names the Q961 and Q962 builds share.
namespace q962 {
extern EnCoderConfig enCoderConfig[3];
#ifndef KELM_ENCODER_OLD
extern int32_t Preset32Data[3];
extern int16_t ClearLatchedIndexflag[3];
#endif
extern int16_t tryCnt;
extern int32_t delta;
extern const char* _Lib_Date;
}  // namespace q962

// Puts the module data back to those of a freshly loaded program.
void Q962_ResetModuleData();
int16_t Q962_Init();
int16_t Q962_GetHardwareID();
int16_t Q962_GetLatticeVersion();
int16_t Q962_GetLibVersion();
void Q962_GetLibDate(char* buf);  // copies 12 bytes: the date text and its NUL
int16_t Q962_CheckChannel(int16_t ch);
int16_t Q962_SetEncoderMode(int16_t ch, EnCoderConfig* entry);
int16_t Q962_SetMode(int16_t ch, int16_t mode);
int16_t Q962_GetMode(int16_t ch, int16_t* mode);
int16_t Q962_SetXOR(int16_t ch, int16_t xor_bit);
int16_t Q962_GetXOR(int16_t ch, int16_t* xor_bit);
int16_t Q962_GetLineStatus(int16_t ch, int16_t* a, int16_t* b, int16_t* c);
int16_t Q962_GetIndex(int16_t ch, int16_t* index);
int16_t Q962_ResetEncoder(int16_t ch);
int16_t Q962_ReadCounterBytes24(int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0);
int16_t Q962_ReadCounterBytes32(int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0);
// An old board whose count keeps moving by 50 or more between two samples
// makes the read give up with -5 after 100 tries, storing nothing.
int16_t Q962_Read24BitEncoder(int16_t ch, int32_t* value);
int16_t Q962_Read32BitEncoder(int16_t ch, int32_t* value);
#ifndef KELM_ENCODER_OLD
int16_t Q962_SetPresetValue(int16_t ch, int32_t preset);
int16_t Q962_GetIndexLatchStatus(int16_t ch, int16_t* state, int16_t* enable);
int16_t Q962_SetIndexLatchStatus(int16_t ch, int16_t enable);
int16_t Q962_ClearLatchedIndex(int16_t ch);
#endif
