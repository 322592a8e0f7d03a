// The index-latch handlers of the latch demos: axis 1 on INT0, axis 2 on
// INT1, axis 3 on INT4 (Q962 only). Each handler reads its axis's count into
// LatchCount when its line interrupts.
#pragma once

#include <cstdint>

#include "demos/encoder/enc_board.h"

extern volatile int32_t LatchCount[ENC_AXES];  // count at the axis's last interrupt
extern FarPtr SavedLatchVector[ENC_AXES];      // the vector each install replaced; 0: nothing to restore

// The main module's 24-bit reads of each axis.
int16_t ReadEncoder_1(int32_t* p);
int16_t ReadEncoder_2(int32_t* p);
#ifndef KELM_Q961
int16_t ReadEncoder_3(int32_t* p);
#endif

void LatchIsr_1();
void LatchIsr_2();
void InstallLatchIsr_1();
void InstallLatchIsr_2();
void RestoreLatchIsr_1();
void RestoreLatchIsr_2();
#ifndef KELM_Q961
void LatchIsr_3();
void InstallLatchIsr_3();
void RestoreLatchIsr_3();
#endif
