// What the Q962 and Q961 builds of an encoder program text differ in: the
// driver's prefix, the board's name and ID, and the number of axes. A
// program built with KELM_Q961 drives the Q961.
#pragma once

#include <cstdint>

#include "hal/hal.h"
#include "lib/core/console.h"

#ifdef KELM_Q961
#include "lib/boards/encoder/Q961.h"
#define ENC(name) Q961_##name
#define ENC_BOARD "Q961"
#define ENC_AXES 2
#define ENC_ID 0x72
#else
#include "lib/boards/encoder/Q962.h"
#define ENC(name) Q962_##name
#define ENC_BOARD "Q962"
#define ENC_AXES 3
#define ENC_ID 0x73
#endif

// The older programs' digit keys: the key word less the code of "0".
inline int16_t KeyDigit() { return int16_t(Getch() - 0x30); }

// Run before ShowIndexLines ends the program (a program with handlers takes them out there).
inline void (*BeforeIndexExit)() = nullptr;

// Line states of an axis, or the end of the program when its index bit and line C disagree.
inline void ShowIndexLines(int16_t ch) {
    int16_t a = 0, b = 0, c = 0, index = 0;
    ENC(GetLineStatus)(ch, &a, &b, &c);
    ENC(GetIndex)(ch, &index);
    if (c != index) {
        Print("\n" ENC_BOARD "_GetIndex() function error\n");
        if (BeforeIndexExit) BeforeIndexExit();
        hal_exit(1);
    }
    Print("Z%dB%dA%d=%d%d%d ", ch, ch, ch, c, b, a);
}

// Counts in the older programs' formats: hexadecimal on the Q962, decimal on the Q961.
inline unsigned long HexCount(int32_t v) { return static_cast<unsigned long>(static_cast<uint32_t>(v)); }
