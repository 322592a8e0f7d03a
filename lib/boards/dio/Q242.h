// Board digital I/O: DI and DO lines on the expansion board's register byte at
// I/O port 0. The port cannot be read back as outputs, so every DO read-back
// answers the shadow of the last value written, never the hardware.
//
// The masks are fixed per program: each program that links this module
// defines its state once with Q242_BOARD_STATE(di_mask, do_mask).
// Built with KELM_DIO_V0202 this is version 0x0202, whose all-channel write
// keeps the value unmasked in the shadow.
#pragma once

#include <cstdint>

extern uint16_t Q242_DI_Mask;  // bits of port 0 that are DI lines
extern uint16_t Q242_DO_Mask;  // bits of port 0 that are DO lines
extern int16_t Q242_iMem_DO;   // DO shadow: the last DO value written

// The three words of a program's board state, in their order.
#define Q242_BOARD_STATE(di_mask, do_mask) \
    uint16_t Q242_DI_Mask = (di_mask);     \
    uint16_t Q242_DO_Mask = (do_mask);     \
    int16_t Q242_iMem_DO = 0

int16_t Q242_Init();
uint16_t Q242_GetLibVersion();
int16_t Q242_Read_All_DI();
// The one-channel calls refuse a negative channel, which would reach another
// line by its low five bits: the reads answer 0, the write changes nothing
// and writes no port.
int16_t Q242_Read_One_DI(int16_t channel);
void Q242_Write_All_DO(int16_t value);
void Q242_Write_One_DO(int16_t channel, int16_t status);
int16_t Q242_Read_All_DO();
int16_t Q242_Read_One_DO(int16_t channel);

// Shared by the board modules: a channel's bit number is its low five bits,
// its mask that bit in 16 bits (empty for 16 to 31), and a one-bit read is an
// arithmetic shift of the 16-bit value by the bit number.
inline int16_t Q242_BitNumber(int16_t channel) { return int16_t(channel & 31); }
inline uint16_t Q242_BitMask(int16_t channel) { return uint16_t(1u << Q242_BitNumber(channel)); }
inline int16_t Q242_BitOf(int16_t value, int16_t channel) {
    return int16_t((int(value) >> Q242_BitNumber(channel)) & 1);
}
