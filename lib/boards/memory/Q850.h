// The Q850 to Q854 NAND flash boards: a small-page NAND chip (4 to 128 MB,
// pages of 512 data and 16 spare bytes) behind three I/O ports at a base the
// controller type decides: base + 0 data, base + 1 latch control (1 command,
// 2 address, 0 idle) and ready in bit 0, base + 2 write protect (6 + flag).
// Pages, spare bytes, block erase, optional verify, and a bad-block bitmap
// built from the mark in byte 517 of the first two pages of every block.
//
// Built with Q850_WITHOUT_NBYTE_WRITE (the NAND demos' build) the module has
// no Q850_Write_Page_nByte.
#pragma once

#include <cstdint>

#include "hal/hal.h"

extern int16_t PageDataSize;       // 512 after a successful Q850_Init
extern int16_t PageSpareDataSize;  // 16 after a successful Q850_Init
extern uint16_t MaxBlock;          // erase blocks of the chip
extern int16_t Q850_InvalidNo;     // blocks counted bad by the scan or marked since
extern uint16_t Q850_Base;         // I/O base of the board
extern int16_t Pin_CTRL_1;
extern int16_t Pin_CTRL_2;
extern int16_t bNeedCTRL_12;          // nonzero: the control pins frame the page, status and erase transfers
extern int16_t cFlashType;            // flash size in MB
extern int16_t WP;                    // last write-enable flag written to the board
extern int16_t PageShift;             // page bits in the row address: 4 or 5
extern FarPtr Q850_InvalidTable;      // bad-block bitmap, MaxBlock / 8 bytes
extern int16_t Q850_FirstBlock;       // first block the scan found good, -1 until then
extern int16_t Q850_CheckValidBlock;  // nonzero: Q850_Init builds the bitmap
extern int16_t Q850_CheckWriteData;   // nonzero: verify writes by read-back and erases by a blank test
extern FarPtr Q850_PageBuf;           // PageFullSize bytes for verify and blank test
extern uint16_t Q850_Block;           // address of the next address cycle
extern uint16_t Q850_Page;
extern uint16_t Q850_Addr;         // column 0..527
extern int16_t PageSize_A;         // 256: first column of area B
extern int16_t PageFullSize;       // 528
extern int16_t PageNoPerBlock;     // 16 or 32
extern void (*Q850_FLASH_ADDR)();  // Q850_FlashAddr3 or Q850_FlashAddr4

// Chip access, start and release.
int16_t Q850_Init();
void Q850_Close();
int16_t Q850_Reset_FLASH();
void Q850_WP_FLASH(int16_t flag);  // only the low byte counts: nonzero allows writes
uint8_t Q850_Read_FLASH_Status();
int16_t Q850_WaitFlashReady();
int16_t Q850_Wait_WriteFinished();
void Q850_FlashCmd(uint8_t command);
void Q850_FlashAddr3();
void Q850_FlashAddr4();
void Q850_ReadId(uint8_t* maker, uint8_t* device);

// Pages, erase and bad blocks.
int16_t Q850_Read_Page(uint16_t block, uint16_t page, uint8_t* data, uint8_t* spare);
int16_t Q850_Write_Page(uint16_t block, uint16_t page, const uint8_t* data, const uint8_t* spare);
int16_t Q850_Read_Page_nByte(uint16_t block, uint16_t page, uint16_t column, uint8_t* buffer, uint16_t length);
#ifndef Q850_WITHOUT_NBYTE_WRITE
int16_t Q850_Write_Page_nByte(uint16_t block, uint16_t page, uint16_t column, const uint8_t* data, uint16_t length);
#endif
int16_t Q850_Erase_FLASH_Block(uint16_t block);
int16_t Q850_CheckBlank(uint16_t block);
int16_t Q850_IsBlockValid(uint16_t block);
int16_t Q850_GetFirstBlock();
void Q850_MarkInvalidBlock(uint16_t block);
int16_t Q850_ReadSpareByte(uint16_t block, uint16_t page);
int16_t Q850_WriteSpareByte(uint16_t block, uint16_t page, uint8_t value);
void Q850_BuildInvalidTable();

// Back to the values of a freshly loaded program, for a program image that
// runs on a new machine (tests).
void Q850_ResetModuleData();
