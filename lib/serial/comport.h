// The generic serial calls: a port number 1..8 as first argument, checked,
// then the port's own member called through its entry of ComDispatchTable.
// Ports without a modem line have stubs there.
#pragma once

#include <cstdint>

struct ComDispatchTableType {
    int (*InstallCom_[9])(uint32_t baud, int data, int parity, int stop);
    int (*RestoreCom_[9])();
    int (*ToComStr_[9])(const char* s);
    int (*ReadComn_[9])(char* buf, int n);
    int (*ToComBufn_[9])(const char* buf, int n);
    int (*IsCom_[9])();
    int (*ReadCom_[9])();
    int (*ToCom_[9])(int ch);
    void (*SetRtsActive_[9])();
    void (*SetRtsInactive_[9])();
    int (*GetCtsStatus_[9])();
    void (*SetDtrActive_[9])();
    void (*SetDtrInactive_[9])();
    int (*GetDsrStatus_[9])();
};

extern const ComDispatchTableType ComDispatchTable;
extern char PrintComBuf[160];

int Chk_Port(int port);
int InstallCom(int port, uint32_t baud, int data, int parity, int stop);
int RestoreCom(int port);
int ToComStr(int port, const char* s);
int ReadComn(int port, char* buf, int size);
int ToComBufn(int port, const char* buf, int n);
int ToCom(int port, int ch);
int IsCom(int port);
int ReadCom(int port);
int SetRtsActive(int port);
int SetRtsInactive(int port);
int GetCtsStatus(int port);
int SetDtrActive(int port);
int SetDtrInactive(int port);
int GetDsrStatus(int port);
int PrintCom(int port, const char* fmt, ...);
