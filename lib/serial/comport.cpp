#include "lib/serial/comport.h"

#include <cstdarg>
#include <cstdio>

#include "lib/core/errors.h"
#include "lib/core/system.h"
#include "lib/serial/com12.h"
#include "lib/serial/com38.h"

namespace {
// Entry 0 is never called (port 0 is refused first); it holds the filler.
template <class Fn>
Fn filler() {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(IntNull_0));
}
}  // namespace

// clang-format off
const ComDispatchTableType ComDispatchTable = {
    {filler<int (*)(uint32_t, int, int, int)>(), InstallCom_1, InstallCom_2, InstallCom_3, InstallCom_4,
     InstallCom_5, InstallCom_6, InstallCom_7, InstallCom_8},
    {IntNull_0, RestoreCom_1, RestoreCom_2, RestoreCom_3, RestoreCom_4, RestoreCom_5, RestoreCom_6,
     RestoreCom_7, RestoreCom_8},
    {filler<int (*)(const char*)>(), ToComStr_1, ToComStr_2, ToComStr_3, ToComStr_4, ToComStr_5, ToComStr_6,
     ToComStr_7, ToComStr_8},
    {filler<int (*)(char*, int)>(), ReadComn_1, ReadComn_2, ReadComn_3, ReadComn_4, ReadComn_5, ReadComn_6,
     ReadComn_7, ReadComn_8},
    {filler<int (*)(const char*, int)>(), ToComBufn_1, ToComBufn_2, ToComBufn_3, ToComBufn_4, ToComBufn_5,
     ToComBufn_6, ToComBufn_7, ToComBufn_8},
    {IntNull_0, IsCom_1, IsCom_2, IsCom_3, IsCom_4, IsCom_5, IsCom_6, IsCom_7, IsCom_8},
    {IntNull_0, ReadCom_1, ReadCom_2, ReadCom_3, ReadCom_4, ReadCom_5, ReadCom_6, ReadCom_7, ReadCom_8},
    {filler<int (*)(int)>(), ToCom_1, ToCom_2, ToCom_3, ToCom_4, ToCom_5, ToCom_6, ToCom_7, ToCom_8},
    {VoidNull, SetRtsActive_1, VoidNull, SetRtsActive_3, SetRtsActive_4, SetRtsActive_5, VoidNull, VoidNull,
     VoidNull},
    {VoidNull, SetRtsInactive_1, VoidNull, SetRtsInactive_3, SetRtsInactive_4, SetRtsInactive_5, VoidNull,
     VoidNull, VoidNull},
    {IntNull_1, GetCtsStatus_1, IntNull_1, GetCtsStatus_3, GetCtsStatus_4, GetCtsStatus_5, IntNull_1, IntNull_1,
     IntNull_1},
    {VoidNull, VoidNull, VoidNull, VoidNull, SetDtrActive_4, VoidNull, VoidNull, VoidNull, VoidNull},
    {VoidNull, VoidNull, VoidNull, VoidNull, SetDtrInactive_4, VoidNull, VoidNull, VoidNull, VoidNull},
    {IntNull_1, IntNull_1, IntNull_1, IntNull_1, GetDsrStatus_4, IntNull_1, IntNull_1, IntNull_1, IntNull_1},
};
// clang-format on

char PrintComBuf[160];

int Chk_Port(int port) { return (port >= 1 && port <= 8) ? kOk : kErrBadPort; }

int InstallCom(int port, uint32_t baud, int data, int parity, int stop) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.InstallCom_[port](baud, data, parity, stop);
}

int RestoreCom(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.RestoreCom_[port]();
}

int ToComStr(int port, const char* s) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.ToComStr_[port](s);
}

int ReadComn(int port, char* buf, int size) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.ReadComn_[port](buf, size);
}

int ToComBufn(int port, const char* buf, int n) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.ToComBufn_[port](buf, n);
}

int ToCom(int port, int ch) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.ToCom_[port](ch);
}

int IsCom(int port) {
    if (Chk_Port(port)) return 0;
    return ComDispatchTable.IsCom_[port]();
}

int ReadCom(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.ReadCom_[port]();
}

int SetRtsActive(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    ComDispatchTable.SetRtsActive_[port]();
    return 0;
}

int SetRtsInactive(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    ComDispatchTable.SetRtsInactive_[port]();
    return 0;
}

int GetCtsStatus(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.GetCtsStatus_[port]();
}

int SetDtrActive(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    ComDispatchTable.SetDtrActive_[port]();
    return 0;
}

int SetDtrInactive(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    ComDispatchTable.SetDtrInactive_[port]();
    return 0;
}

int GetDsrStatus(int port) {
    if (Chk_Port(port)) return kErrBadPort;
    return ComDispatchTable.GetDsrStatus_[port]();
}

int PrintCom(int port, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int len = std::vsnprintf(PrintComBuf, sizeof PrintComBuf, fmt, ap);
    va_end(ap);
    // Longer text is cut to what the buffer holds.
    if (len < 0) len = 0;
    if (len > int(sizeof PrintComBuf) - 1) len = int(sizeof PrintComBuf) - 1;
    if (len != 0) ToComBufn(port, PrintComBuf, len);
    return len;
}
