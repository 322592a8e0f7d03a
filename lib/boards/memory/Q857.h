// The Q857 (128 KB) and Q858 (512 KB) battery-backed SRAM boards: a window of
// 128 bytes at I/O ports 0x00 to 0x7F onto one page of the SRAM; the page
// register is written through ports 0 (low) and 1 (high) while PIO14 is low.
// A byte is addressed by block (page) and offset or by absolute address.
//
// The highest block is a build constant: 1023, or 4095 when built with
// Q857_HIGHEST_BLOCK=4095 (the build Q858DEMO links).
#pragma once

#include <cstdint>

#ifndef Q857_HIGHEST_BLOCK
#define Q857_HIGHEST_BLOCK 1023
#endif

extern uint16_t Q857_CurPage;  // the page last written to the page register

int16_t Q857_Init();
int16_t Q857_GetLibVersion();
void Q857_SetPage();
int16_t Q857_ReadByte(int16_t block, int16_t offset);                 // the byte, -10 or -2
int16_t Q857_WriteByte(int16_t block, int16_t offset, uint8_t data);  // 0, -10 or -2
uint8_t Q857_ReadAbs(uint32_t address);
int16_t Q857_ReadAbsN(uint32_t address, int16_t count, uint8_t* buffer);
void Q857_WriteAbs(uint32_t address, uint8_t data);
void Q857_WriteAbsN(uint32_t address, int16_t count, const uint8_t* data);
