// Digital I/O module on a serial port: writes the outputs the operator types
// in hex, then reads back the outputs and the inputs, for ever.
#include <cstdio>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/remote/cmdline.h"
#include "lib/serial/comport.h"

namespace {
constexpr int kBufSize = 20;
constexpr int kBadReply = -1;

unsigned do_mask(int channels) {
    if (channels >= 16) return 0xFFFF;
    if (channels <= 0) return 0;
    return (1u << channels) - 1;
}

int WriteRemoteDO(int port, int address, int channels, int checksum, long timeout, unsigned value) {
    char cmd[kBufSize], reply[kBufSize];
    unsigned v = value & do_mask(channels);
    if (channels <= 8)
        std::snprintf(cmd, sizeof cmd, "@%02X%02X", unsigned(address), v);
    else
        std::snprintf(cmd, sizeof cmd, "@%02X%04X", unsigned(address), v);
    SendCmdLine(port, cmd, checksum);
    int r = ReceiveReplyLine(port, reply, kBufSize, int32_t(timeout), checksum);
    if (r != 0) return r;
    return reply[0] == '>' ? 0 : kBadReply;
}

int ReadRemoteDIO(int port, int address, int channels, int checksum, long timeout, unsigned* di, unsigned* dout) {
    char cmd[kBufSize], reply[kBufSize];
    std::snprintf(cmd, sizeof cmd, "@%02X", unsigned(address));
    SendCmdLine(port, cmd, checksum);
    int r = ReceiveReplyLine(port, reply, kBufSize, int32_t(timeout), checksum);
    if (r != 0) return r;
    if (reply[0] != '>') return kBadReply;
    // An answer without its digits carries no values.
    if (channels > 8) {
        unsigned long v = 0;
        if (std::sscanf(reply + 1, "%08lX", &v) != 1) return kBadReply;
        *dout = unsigned(v >> 16) & 0xFFFF;
        *di = unsigned(v) & 0xFFFF;
        return 0;
    }
    unsigned v = 0;
    if (std::sscanf(reply + 1, "%04X", &v) != 1) return kBadReply;
    unsigned m = channels <= 4 ? 0x0F : 0xFF;
    *dout = (v >> 8) & m;
    *di = v & m;
    return 0;
}

// An answer that does not scan leaves the value at 0.
int ask_int(const char* prompt) {
    char line[11];
    int v = 0;
    Print("%s", prompt);
    LineInput(line, 10);
    std::sscanf(line, "%d", &v);
    return v;
}
}  // namespace

int main(int, char**) {
    InitLib();
    Print("/*********************/\n\r");
    Print("/*    RIOMX_DIO demo */\n\r");
    Print("/*    for Com Port   */\n\r");
    Print("/*    [11 Mar,2005]  */\n\r");
    Print("/*********************/\n\r");
    Print("\n\r");

    char line[11];
    int port = ask_int("Please Input Comport Number:");
    long baud = 0;
    Print("Please Input Comport'S Baudrate:");
    LineInput(line, 10);
    std::sscanf(line, "%ld", &baud);
    int checksum = ask_int("Please Select Checksum(0:Disable or 1:Enable):");
    int address = ask_int("Please Input module's address(0~256) =");
    int channels = ask_int("Please Input Total DO Channel Number =");
    int timeout = ask_int("Please Input Timeout:");

    InstallCom(port, uint32_t(baud), 8, 0, 1);
    for (;;) {
        unsigned value = 0;
        Print("Please Input DO Data(Hex) = ");
        LineInput(line, 10);
        std::sscanf(line, "%X", &value);
        int r = WriteRemoteDO(port, address, channels, checksum, timeout, value);
        if (r == 0)
            Print("DO output OK!\n\r");
        else
            Print("Writing DO receive response error. Error Code = %d\n\r", r);
        Delay(10);
        unsigned di = 0, dout = 0;
        r = ReadRemoteDIO(port, address, channels, checksum, timeout, &di, &dout);
        if (r == 0) {
            Print("DO data= %X\n\r", dout);
            Print("DI data= %X\n\r", di);
        } else {
            Print("Reading DIO receive response error. Error Code = %d\n\r", r);
        }
    }
}
