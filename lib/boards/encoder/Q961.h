// Driver of the Q961 two-axis encoder counter board: detection of the board
// generation, counting mode and XOR per axis, line states, counter reset,
// 24- and 32-bit count reads with software presets, and the index latch.
// Call InitLib first, then Q961_Init: InitLib stops clock output A, which
// Q961_Init starts again.
//
// Built with KELM_ENCODER_OLD (version 0x1003) there are no presets and no
// latch calls, and a mode or XOR change keeps the count.
#pragma once

#include <cstdint>

#include "lib/boards/encoder/quad_counter.h"

extern int16_t bQ961_New;      // hardware ID found by Q961_Init (0x72), 0 for the old board
extern uint8_t q961reg[2][5];  // per axis: control, byte 3, byte 2, byte 1, byte 0 ports

// Module data whose names the Q961 and Q962 builds share.
namespace q961 {
extern EnCoderConfig enCoderConfig[2];
#ifndef KELM_ENCODER_OLD
extern int32_t Preset32Data[2];
extern int16_t ClearLatchedIndexflag[2];
#endif
extern int16_t tryCnt;
extern int32_t delta;
extern const char* _Lib_Date;
}  // namespace q961

// Puts the module data back to those of a freshly loaded program.
void Q961_ResetModuleData();
int16_t Q961_Init();
int16_t Q961_GetHardwareID();
int16_t Q961_GetLatticeVersion();
int16_t Q961_GetLibVersion();
void Q961_GetLibDate(char* buf);  // copies 12 bytes: the date text and its NUL
int16_t Q961_CheckChannel(int16_t ch);
int16_t Q961_SetEncoderMode(int16_t ch, EnCoderConfig* entry);
int16_t Q961_SetMode(int16_t ch, int16_t mode);
int16_t Q961_GetMode(int16_t ch, int16_t* mode);
int16_t Q961_SetXOR(int16_t ch, int16_t xor_bit);
int16_t Q961_GetXOR(int16_t ch, int16_t* xor_bit);
int16_t Q961_GetLineStatus(int16_t ch, int16_t* a, int16_t* b, int16_t* c);
int16_t Q961_GetIndex(int16_t ch, int16_t* index);
int16_t Q961_ResetEncoder(int16_t ch);
int16_t Q961_ReadCounterBytes24(int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0);
int16_t Q961_ReadCounterBytes32(int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0);
// An old board whose count keeps moving by 50 or more between two samples
// makes the read give up with -5 after 100 tries, storing nothing.
int16_t Q961_Read24BitEncoder(int16_t ch, int32_t* value);
int16_t Q961_Read32BitEncoder(int16_t ch, int32_t* value);
#ifndef KELM_ENCODER_OLD
int16_t Q961_SetPresetValue(int16_t ch, int32_t preset);
int16_t Q961_GetIndexLatchStatus(int16_t ch, int16_t* state, int16_t* enable);
int16_t Q961_SetIndexLatchStatus(int16_t ch, int16_t enable);
int16_t Q961_ClearLatchedIndex(int16_t ch);
#endif
