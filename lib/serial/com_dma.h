// Receive DMA of COM1 (channel 0) and COM2 (channel 1): the channel copies
// every received byte into the input buffer, which it fills round and round;
// the reader finds the write position from the channel's remaining count and
// a lap counter that the terminal-count interrupt advances.
#pragma once

#include <cstdint>

#include "hal/hal.h"

// The channel words of each port (uninitialised data: zero in a freshly loaded program).
struct DmaPortState {
    uint32_t DmaDestAddr = 0;  // linear address of InKelmBuf_n
    uint16_t DmaCount = 0;     // transfer count = InBufSize_n
    int16_t DmaPosSnap = 0;    // the last position snapshot
    int16_t DmaWrapSnap = 0;
};
extern DmaPortState DmaPorts[2];

extern uint32_t& DmaDestAddr_1;
extern uint16_t& DmaCount_1;
extern int16_t& DmaPosSnap_1;
extern int16_t& DmaWrapSnap_1;
extern uint32_t& DmaDestAddr_2;
extern uint16_t& DmaCount_2;
extern int16_t& DmaPosSnap_2;
extern int16_t& DmaWrapSnap_2;

// Puts the channel words back to the start values of a freshly loaded program.
void ComDmaResetModuleData();

int InstallCom_DMA_1(uint32_t baud, int data, int parity, int stop);
int InstallCom_DMA_2(uint32_t baud, int data, int parity, int stop);
int ReadComn_DMA_1(char* buf, int n);
int ReadComn_DMA_2(char* buf, int n);
int DataSizeInCom_DMA_1();
int DataSizeInCom_DMA_2();
int ClearCom_DMA_1();
int ClearCom_DMA_2();
int IsCom_DMA_1();
int IsCom_DMA_2();
int ReadCom_DMA_1();
int ReadCom_DMA_2();

// internal
void Dma_Isr_1();
void Dma_Isr_2();
void SetDmaControl_1();
void SetDmaControl_2();
void StartDma_1(FarPtr buffer, uint16_t count);
void StartDma_2(FarPtr buffer, uint16_t count);
void ReloadDma_1();
void ReloadDma_2();
void GetDmaPosition_1();
void GetDmaPosition_2();
