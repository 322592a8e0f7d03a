// COM1 and COM2: the processor's own serial ports, interrupt driven, with
// ring buffers in far memory, software frame formats (second stop bit, mark
// and space parity made with bit 7 or the ninth bit), and on COM1 XON/XOFF and
// the RTS (PIO20) / CTS (PIO21) lines with their control modes.
#pragma once

#include <cstdint>

#include "hal/hal.h"

// A received-byte handler: gets the byte in the low 8 bits, runs at interrupt level.
using ComInputFn = int (*)(int);

// The per-port globals of COM1 and COM2 with their start values; COM2 leaves
// COM1's flow-control and modem-line fields unused. The published names below
// refer into ComPorts[port - 1].
struct ComPortState {
    volatile int16_t _Stop2 = 0;  // software bit 7: 0 none, 1 even, 2 odd, 3 mark, 4 space
    volatile int16_t _SetB8 = 0;  // software ninth bit: 0 none, 1 always 1, 2 always 0
    volatile int16_t fCtsControlMode = 0;
    volatile int16_t fRtsControlMode = 0;
    volatile int16_t bRtsCtsPinsSet = 0;
    volatile int16_t DmaReadIdx = 0;
    volatile int16_t DmaWrapCnt = 0;
    FarPtr InKelmBuf = FarPtr();
    FarPtr OutKelmBuf = FarPtr();
    int16_t InBufSize = 1024;
    int16_t OutBufSize = 1024;
    volatile int16_t InBeginIdx = 0;
    volatile int16_t InEndIdx = 0;
    volatile int16_t OutBeginIdx = 0;
    volatile int16_t OutEndIdx = 0;
    volatile uint32_t lLostDataNo = 0;
    int16_t SizeToXoff = 256;
    int16_t SizeToXon = 512;
    volatile uint8_t ReceiveXoff = 0;
    volatile uint8_t NeedXoff = 0;
    volatile uint8_t SendXoff = 0;
    volatile uint8_t bUseXonXoff = 0;
    volatile uint8_t err = 0;
    volatile int16_t UseDMA = 0;
    FarPtr OldVectDma = FarPtr();  // OldVectA, OldVectB
    volatile int16_t ComData7 = 0;
    volatile uint32_t Rcnt = 0;
    volatile uint32_t LossCnt_1 = 0;  // COM2: overruns
    volatile uint32_t LossCnt_2 = 0;  // COM2: breaks
    volatile int16_t bTxRunning = 1;
    volatile int16_t CurRTS = 0;
    volatile int16_t CurCTS = 0;
    volatile int16_t bCtsChanged = 0;
    ComInputFn volatile DoInputData = nullptr;  // the port's DefaultInputData_n at start
    volatile int16_t bGetBreak = 0;
    volatile uint32_t lFrameErrorNo = 0;
    uint16_t ComTimeout = 10;
    uint16_t SavedControl = 0;
    uint16_t SavedDivisor = 0;
    uint16_t SavedIntCtrl = 0;
    FarPtr OldVect = FarPtr();
    // What the driver itself knows of the port's life: registers saved, vector hooked.
    bool saved = false;
    bool hooked = false;
    // Ring sizes set while the rings exist wait for the next open (0: none waiting).
    int16_t next_in = 0;
    int16_t next_out = 0;
};

extern ComPortState ComPorts[2];

// Puts COM1's and COM2's globals back to the start values of a freshly loaded program.
void Com12ResetModuleData();

// ---- COM1 state, in declaration order
extern volatile int16_t& _Stop2_1;
extern volatile int16_t& _SetB8_1;
extern volatile int16_t& fCtsControlMode_1;
extern volatile int16_t& fRtsControlMode_1;
extern volatile int16_t& bRtsCtsPinsSet_1;
extern volatile int16_t& DmaReadIdx_1;
extern volatile int16_t& DmaWrapCnt_1;
extern FarPtr& InKelmBuf_1;
extern FarPtr& OutKelmBuf_1;
extern int16_t& InBufSize_1;
extern int16_t& OutBufSize_1;
extern volatile int16_t& InBeginIdx_1;
extern volatile int16_t& InEndIdx_1;
extern volatile int16_t& OutBeginIdx_1;
extern volatile int16_t& OutEndIdx_1;
extern volatile uint32_t& lLostDataNo_1;
extern int16_t& SizeToXoff_1;
extern int16_t& SizeToXon_1;
extern volatile uint8_t& ReceiveXoff_1;
extern volatile uint8_t& NeedXoff_1;
extern volatile uint8_t& SendXoff_1;
extern volatile uint8_t& bUseXonXoff_1;
extern volatile uint8_t& err_1;
extern volatile int16_t& UseDMA_1;
extern FarPtr& OldVectA;
extern volatile int16_t& ComData7_1;
extern volatile uint32_t& Rcnt_1;
extern volatile int16_t& bTxRunning_1;
extern volatile int16_t& CurRTS_1;
extern volatile int16_t& CurCTS_1;
extern volatile int16_t& bCtsChanged_1;
extern ComInputFn volatile& DoInputData_1;
extern volatile int16_t& bGetBreak_1;
extern volatile uint32_t& lFrameErrorNo_1;
extern uint16_t& ComTimeout_1;
extern uint16_t& SavedControl_1;
extern uint16_t& SavedDivisor_1;
extern uint16_t& SavedIntCtrl_1;
extern FarPtr& OldVect_1;

// ---- COM2 state, in declaration order
extern volatile int16_t& _Stop2_2;
extern volatile int16_t& _SetB8_2;
extern volatile int16_t& DmaReadIdx_2;
extern volatile int16_t& DmaWrapCnt_2;
extern FarPtr& InKelmBuf_2;
extern FarPtr& OutKelmBuf_2;
extern int16_t& InBufSize_2;
extern int16_t& OutBufSize_2;
extern volatile int16_t& InBeginIdx_2;
extern volatile int16_t& InEndIdx_2;
extern volatile int16_t& OutBeginIdx_2;
extern volatile int16_t& OutEndIdx_2;
extern volatile uint8_t& err_2;
extern volatile int16_t& UseDMA_2;
extern FarPtr& OldVectB;
extern volatile int16_t& ComData7_2;
extern volatile uint32_t& Rcnt_2;
extern volatile uint32_t& LossCnt_1_2;  // overruns
extern volatile uint32_t& LossCnt_2_2;  // breaks
extern ComInputFn volatile& DoInputData_2;
extern volatile int16_t& bGetBreak_2;
extern volatile uint32_t& lFrameErrorNo_2;
extern uint16_t& ComTimeout_2;
extern uint16_t& SavedControl_2;
extern uint16_t& SavedDivisor_2;
extern uint16_t& SavedIntCtrl_2;
extern FarPtr& OldVect_2;

// ---- calls of both ports
int SetBaudrate_1(uint32_t baud);
int SetBaudrate_2(uint32_t baud);
int SetDataFormat_1(int data, int parity, int stop);
int SetDataFormat_2(int data, int parity, int stop);
int InstallCom_1(uint32_t baud, int data, int parity, int stop);
int InstallCom_2(uint32_t baud, int data, int parity, int stop);
int RestoreCom_1();
int RestoreCom_2();
int ReadComn_1(char* buf, int n);
int ReadComn_2(char* buf, int n);
int ToComBufn_1(const char* buf, int n);
int ToComBufn_2(const char* buf, int n);
int ToComStr_1(const char* s);
int ToComStr_2(const char* s);
int ToCom_1(int ch);
int ToCom_2(int ch);
int IsCom_1();
int IsCom_2();
int ReadCom_1();
int ReadCom_2();
void SetComTimeout_1(uint16_t ticks);
void SetComTimeout_2(uint16_t ticks);
void SetComPortBufferSize_1(int in_size, int out_size);
void SetComPortBufferSize_2(int in_size, int out_size);
void ClearTxBuffer_1();
void ClearTxBuffer_2();
int GetTxBufferFreeSize_1();
int GetTxBufferFreeSize_2();
int GetInputBufFreeSize_1();
int GetInputBufFreeSize_2();
void InstallComInputData_1(ComInputFn fn);
void InstallComInputData_2(ComInputFn fn);
int DefaultInputData_1(int byte);
int DefaultInputData_2(int byte);

// ---- COM1 only
void SetXonXoffControlMode_1(int on);
void CheckXonXoff_1();
void SetRtsActive_1();
void SetRtsInactive_1();
int GetCtsStatus_1();  // 2 when CTS is active, else 0
void SetCtsControlMode_1(int mode);
void SetRtsControlMode_1(int mode);
int GetCtsControlMode_1();
int GetRtsControlMode_1();
void CheckCtsStatus_1();
void CheckInputBufSize_1();

// ---- internal, here for the handlers' addresses and for tests
void SetupRtsCtsPins_1();
void SendByte_1(int byte);
void SendByte_2(int byte);
void Serial_Isr_1();
void Serial_Isr_2();
