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

// ---- the published names: those both ports have (n = 1, 2), then COM1's and COM2's own
#define KELM_COM_STATE_NAMES(n)                  \
    extern volatile int16_t& _Stop2_##n;         \
    extern volatile int16_t& _SetB8_##n;         \
    extern volatile int16_t& DmaReadIdx_##n;     \
    extern volatile int16_t& DmaWrapCnt_##n;     \
    extern FarPtr& InKelmBuf_##n;                \
    extern FarPtr& OutKelmBuf_##n;               \
    extern int16_t& InBufSize_##n;               \
    extern int16_t& OutBufSize_##n;              \
    extern volatile int16_t& InBeginIdx_##n;     \
    extern volatile int16_t& InEndIdx_##n;       \
    extern volatile int16_t& OutBeginIdx_##n;    \
    extern volatile int16_t& OutEndIdx_##n;      \
    extern volatile uint8_t& err_##n;            \
    extern volatile int16_t& UseDMA_##n;         \
    extern volatile int16_t& ComData7_##n;       \
    extern volatile uint32_t& Rcnt_##n;          \
    extern ComInputFn volatile& DoInputData_##n; \
    extern volatile int16_t& bGetBreak_##n;      \
    extern volatile uint32_t& lFrameErrorNo_##n; \
    extern uint16_t& ComTimeout_##n;             \
    extern uint16_t& SavedControl_##n;           \
    extern uint16_t& SavedDivisor_##n;           \
    extern uint16_t& SavedIntCtrl_##n;           \
    extern FarPtr& OldVect_##n;
KELM_COM_STATE_NAMES(1)
KELM_COM_STATE_NAMES(2)
#undef KELM_COM_STATE_NAMES
extern volatile int16_t& fCtsControlMode_1;
extern volatile int16_t& fRtsControlMode_1;
extern volatile int16_t& bRtsCtsPinsSet_1;
extern volatile uint32_t& lLostDataNo_1;
extern int16_t& SizeToXoff_1;
extern int16_t& SizeToXon_1;
extern volatile uint8_t& ReceiveXoff_1;
extern volatile uint8_t& NeedXoff_1;
extern volatile uint8_t& SendXoff_1;
extern volatile uint8_t& bUseXonXoff_1;
extern volatile int16_t& bTxRunning_1;
extern volatile int16_t& CurRTS_1;
extern volatile int16_t& CurCTS_1;
extern volatile int16_t& bCtsChanged_1;
extern FarPtr& OldVectA;  // the DMA vectors saved at install
extern FarPtr& OldVectB;
extern volatile uint32_t& LossCnt_1_2;  // COM2: overruns
extern volatile uint32_t& LossCnt_2_2;  // COM2: breaks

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
