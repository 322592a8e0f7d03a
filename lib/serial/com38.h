// COM3 to COM8: the UARTs of the serial expansion board. Open and close,
// the three shared interrupt lines with their pair handlers, the service
// routine of each port and the per-port calls. All six ports run the same
// code over their own UartPortState; the numbered names are entry points.
#pragma once

#include <cstdint>

#include "hal/hal.h"

using UartInputFn = int (*)(int ch);
using UartServiceFn = void (*)();

// The per-port globals of COM3 to COM8 with their start values; each port's
// I/O base and received-byte handler are set in UartPort's initialiser.
struct UartPortState {
    volatile int16_t fDsrControlMode = 0;  // COM3-5: DSR mode, stored only
    volatile int16_t fDtrControlMode = 0;  // COM3-5: DTR mode 0, 1 or 3
    volatile int16_t CurDTR = 0;           // COM3-5: DTR mode 3 has raised DTR
    volatile uint16_t ComTimeout = 10;     // send time-out of ToCom_n, 1 ms ticks
    FarPtr OldVect = FarPtr();             // COM3-5: the line's vector before the pair handler; null while unhooked
    uint16_t ComBase = 0;                  // I/O base of the UART
    volatile int16_t InInIdx = 0;          // input ring write index (receive side)
    volatile int16_t InOutIdx = 0;         // input ring read index (foreground)
    volatile uint8_t ComErr = 0;           // received bytes were lost for lack of room
    FarPtr InData = FarPtr();              // input ring
    FarPtr OutData = FarPtr();             // output ring
    volatile int16_t InBufSize = 1024;     // input ring size for the next open
    volatile int16_t OutBufSize = 1024;    // output ring size for the next open
    volatile int16_t OutInIdx = 0;         // output ring write index (foreground)
    volatile int16_t OutOutIdx = 0;        // output ring read index (service routine)
    volatile uint8_t UartTimeout = 0;      // last receive service came from a character time-out
    volatile int16_t fCtsControlMode = 0;  // COM3-5
    volatile int16_t fRtsControlMode = 0;  // COM3-5
    volatile int16_t CurCTS = 0;           // COM3-5: MSR & 0x10 as last seen
    volatile int16_t CurRTS = 0;           // COM3-5: 1 while RTS is on
    volatile int16_t bCtsChanged = 0;      // COM3-5: the service routine saw CTS change
    volatile int16_t SizeToXoff = 256;     // free input bytes below which XOFF goes out / RTS drops
    volatile int16_t SizeToXon = 512;      // free input bytes above which XON goes out / RTS rises
    volatile uint8_t ReceiveXoff = 0;      // the peer sent XOFF
    volatile uint8_t NeedXoff = 0;         // an XOFF is to go out
    volatile uint8_t SendXoff = 0;         // an XOFF went out, XON owed
    volatile uint8_t bUseXonXoff = 0;      // XON/XOFF flow control on
    volatile uint8_t ComFcr = 0;           // FIFO control shadow
    volatile int16_t TxChunk = 16;         // most bytes written per transmitter interrupt
    volatile int16_t ComType = 550;        // 550, 850 or 950
    volatile uint32_t lLostDataNo = 0;     // received bytes lost
    UartInputFn volatile DoInputData = nullptr;  // received-byte handler (XON/XOFF on only)
    volatile uint32_t ComInCount = 0;            // declared counters, not kept by the library
    volatile uint32_t ComOutCount = 0;
    volatile int16_t bGetBreak = 0;
    volatile int16_t bMsrChanged = 0;
    volatile int16_t LsrError = 0;
    // Registers saved at open, and the modem status of the service routine.
    volatile uint8_t ComAcr = 0;
    volatile uint8_t SavedIer = 0;
    volatile uint8_t SavedLcr = 0;
    volatile uint16_t SavedIntCtrl = 0;  // COM3-5
    volatile uint16_t SavedDivisor = 0;
    volatile int16_t CurMsr = 0;
    // Sizes of the rings in force; InBufSize/OutBufSize only take effect at the next open.
    volatile int16_t InRingSize = 1024;
    volatile int16_t OutRingSize = 1024;
    // Thresholds of a size set while rings were allocated; they too wait for the next open.
    volatile uint8_t ThresholdsPending = 0;
};

extern UartPortState UartPort[6];  // COM3..COM8
extern UartServiceFn volatile DoUart[6];
extern uint8_t UartTmpData[128];
extern const uint16_t IntNoToIntVectNo[7];
extern const uint16_t IntControlPort[7];
extern FarPtr OldIntVectByIntNo[7];

// Puts COM3 to COM8's globals back to the start values of a freshly loaded program.
void Com38ResetModuleData();

// The per-port names of the state.
#define KELM_UART_STATE_NAMES(n)                                                                           \
    extern volatile uint16_t& ComTimeout_##n;                                                              \
    extern uint16_t& ComBase_##n;                                                                          \
    extern volatile int16_t &InInIdx_##n, &InOutIdx_##n, &OutInIdx_##n, &OutOutIdx_##n;                    \
    extern volatile uint8_t& ComErr_##n;                                                                   \
    extern FarPtr &InData_##n, &OutData_##n;                                                               \
    extern volatile int16_t &InBufSize_##n, &OutBufSize_##n;                                               \
    extern volatile uint8_t& UartTimeout_##n;                                                              \
    extern volatile int16_t &SizeToXoff_##n, &SizeToXon_##n;                                               \
    extern volatile uint8_t &ReceiveXoff_##n, &NeedXoff_##n, &SendXoff_##n, &bUseXonXoff_##n, &ComFcr_##n; \
    extern volatile int16_t &TxChunk_##n, &ComType_##n;                                                    \
    extern volatile uint32_t& lLostDataNo_##n;                                                             \
    extern UartInputFn volatile& DoInputData_##n;                                                          \
    extern volatile uint32_t &ComInCount_##n, &ComOutCount_##n;                                            \
    extern volatile int16_t &bGetBreak_##n, &bMsrChanged_##n, &LsrError_##n;                               \
    extern volatile uint8_t &ComAcr_##n, &SavedIer_##n, &SavedLcr_##n;                                     \
    extern volatile uint16_t& SavedDivisor_##n;                                                            \
    extern volatile int16_t& CurMsr_##n;                                                                   \
    extern UartServiceFn volatile& DoUart_##n;

#define KELM_UART_MODEM_STATE_NAMES(n)                                                                              \
    extern volatile int16_t &fDsrControlMode_##n, &fDtrControlMode_##n, &CurDTR_##n;                                \
    extern FarPtr& OldVect_##n;                                                                                     \
    extern volatile int16_t &fCtsControlMode_##n, &fRtsControlMode_##n, &CurCTS_##n, &CurRTS_##n, &bCtsChanged_##n; \
    extern volatile uint16_t& SavedIntCtrl_##n;

// The per-port calls.
#define KELM_UART_CALLS(n)                                             \
    int SetBaudrate_##n(uint32_t baud);                                \
    int SetDataFormat_##n(int data, int parity, int stop);             \
    int InstallCom_##n(uint32_t baud, int data, int parity, int stop); \
    int RestoreCom_##n();                                              \
    int ToCom_##n(int ch);                                             \
    int ToComBufn_##n(const char* buf, int count);                     \
    int ToComStr_##n(const char* s);                                   \
    int ReadComn_##n(char* buf, int count);                            \
    int IsCom_##n();                                                   \
    int ReadCom_##n();                                                 \
    void SetComTimeout_##n(uint16_t ticks);                            \
    void SetXonXoffControlMode_##n(int on);                            \
    void SetComPortBufferSize_##n(int in_size, int out_size);          \
    void ClearTxBuffer_##n();                                          \
    int GetTxBufferFreeSize_##n();                                     \
    int GetInputBufFreeSize_##n();                                     \
    int SetComFifoTriggerLevel_##n(int level);                         \
    int GetComFifoTriggerLevel_##n();                                  \
    void InstallComInputData_##n(UartInputFn fn);                      \
    int DefaultInputData_##n(int ch);                                  \
    void CheckXonXoff_##n();                                           \
    void UartService_##n();

#define KELM_UART_MODEM_CALLS(n)          \
    void SetDtrActive_##n();              \
    void SetDtrInactive_##n();            \
    int GetDsrStatus_##n();               \
    void SetDsrControlMode_##n(int mode); \
    int GetDsrControlMode_##n();          \
    void SetDtrControlMode_##n(int mode); \
    int GetDtrControlMode_##n();          \
    void SetRtsActive_##n();              \
    void SetRtsInactive_##n();            \
    int GetCtsStatus_##n();               \
    void SetCtsControlMode_##n(int mode); \
    int GetCtsControlMode_##n();          \
    void SetRtsControlMode_##n(int mode); \
    int GetRtsControlMode_##n();          \
    void CheckInputBufSize_##n();         \
    void __InstallUartIsr_##n();          \
    void __RestoreUartIsr_##n();          \
    void Uart_Isr_##n();

KELM_UART_STATE_NAMES(3)
KELM_UART_STATE_NAMES(4)
KELM_UART_STATE_NAMES(5)
KELM_UART_STATE_NAMES(6)
KELM_UART_STATE_NAMES(7)
KELM_UART_STATE_NAMES(8)
KELM_UART_MODEM_STATE_NAMES(3)
KELM_UART_MODEM_STATE_NAMES(4)
KELM_UART_MODEM_STATE_NAMES(5)
KELM_UART_CALLS(3)
KELM_UART_CALLS(4)
KELM_UART_CALLS(5)
KELM_UART_CALLS(6)
KELM_UART_CALLS(7)
KELM_UART_CALLS(8)
KELM_UART_MODEM_CALLS(3)
KELM_UART_MODEM_CALLS(4)
KELM_UART_MODEM_CALLS(5)
