// Analog-output module on a serial port: reads the module's configuration,
// sets it to the type and format this program wants, then writes channel
// values as the operator types them, for ever.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/remote/cmdline.h"
#include "lib/serial/comport.h"

namespace {
constexpr int kReplySize = 20;
constexpr int kCmdSize = 20;
constexpr int kBadReply = -1;

// Baud-rate code of the last configuration read: SetAoConfig sends it back
// when it cannot read the module's own again (-1: none known).
int KnownBaudCode = -1;

// Formats a command into buf; false when it does not fit (nothing is sent then).
bool make_cmd(char* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool make_cmd(char* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, kCmdSize, fmt, ap);
    va_end(ap);
    return n >= 0 && n < kCmdSize;
}

// Sends cmd and reads the answer; the reader's code, -1 when it does not begin with `first`.
int exchange(int port, const char* cmd, int checksum, long timeout, char first, char* reply) {
    SendCmdLine(port, cmd, checksum);
    int r = ReceiveReplyLine(port, reply, kReplySize, int32_t(timeout), checksum);
    if (r != 0) return r;
    return reply[0] == first ? 0 : kBadReply;
}

int two_digits(const char* p) { return HexDigitValue(p[0]) << 4 | HexDigitValue(p[1]); }

// The answer "!AATTCCFF" is at least nine characters.
bool whole_config(const char* reply) { return std::strlen(reply) >= 9; }

int ReadAoConfig(int port, int address, int checksum, long timeout, int* type, int* format) {
    char cmd[kCmdSize], reply[kReplySize];
    if (!make_cmd(cmd, "$%02X2", address)) return kBadReply;
    int r = exchange(port, cmd, checksum, timeout, '!', reply);
    if (r != 0) return r;
    if (!whole_config(reply)) return kBadReply;
    *type = two_digits(reply + 3);
    KnownBaudCode = two_digits(reply + 5);
    // The format byte carries the format in bits 2 to 5 (bit 6 is the checksum flag).
    *format = (two_digits(reply + 7) >> 2) & 0x0F;
    return 0;
}

int SetAoConfig(int port, int address, int checksum, long timeout, int type, int format) {
    char cmd[kCmdSize], reply[kReplySize];
    int baud_code = KnownBaudCode;
    if (!make_cmd(cmd, "$%02X2", address)) return kBadReply;
    SendCmdLine(port, cmd, checksum);
    int r = ReceiveReplyLine(port, reply, kReplySize, int32_t(timeout), checksum);
    if (r != 0) {
        Print("Receive Default Command error!!\n\r");
    } else if (reply[0] != '!' || !whole_config(reply)) {
        r = kBadReply;
        Print("Default Baudrate error!\n\r");
    } else {
        baud_code = two_digits(reply + 5);
    }
    // Without any code read from the module there is none to give back to it.
    if (baud_code < 0) return r != 0 ? r : kBadReply;
    // Any non-zero checksum answer puts digits on the lines, so the module's flag is set for it too.
    int fmt_byte = ((checksum ? 1 : 0) << 6 | ((format >> 2) & 3) << 4 | (format & 3) << 2) & 0x7C;
    if (!make_cmd(cmd, "%%%02X%02X%02X%02X%02X", address, address, type, baud_code, fmt_byte)) return kBadReply;
    return exchange(port, cmd, checksum, timeout, '!', reply);
}

int WriteAo(int port, int address, int channel, int checksum, long timeout, float value) {
    char cmd[kCmdSize], reply[kReplySize];
    bool ok = value > 0 ? make_cmd(cmd, "#%02X%01d+%06.3f", address, channel, double(value))
                        : make_cmd(cmd, "#%02X%01d-%06.3f", address, channel, std::fabs(double(value)));
    if (!ok) return kBadReply;
    return exchange(port, cmd, checksum, timeout, '>', reply);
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
    Print("/*******************/\n\r");
    Print("/*    AO_57 demo   */\n\r");
    Print("/*    for COM port */\n\r");
    Print("/*  [11 Mar,2005]  */\n\r");
    Print("/*******************/\n\r");
    Print("\n\r");

    char line[21];
    int port = ask_int("Please Input Comport Number:");
    long baud = 0;
    Print("Please Input Comport'S Baudrate:");
    LineInput(line, 10);
    std::sscanf(line, "%ld", &baud);
    int checksum = ask_int("Please Select Checksum(0:Disable or 1:Enable):");
    int address = ask_int("Please Input module's address(0~256) =");
    int timeout = ask_int("Please Input Timeout:");

    InstallCom(port, uint32_t(baud), 8, 0, 1);
    int type = 0, format = 0;
    if (ReadAoConfig(port, address, checksum, timeout, &type, &format) != 0)
        Print("Read Configuration Error");
    else if (type != 0x32 || format != 0)
        SetAoConfig(port, address, checksum, timeout, 0x32, 0);

    for (;;) {
        int channel = ask_int("Please Input Channel Number(0~3) = ");
        float value = 0;
        Print("Please Input Value(float) = ");
        LineInput(line, 20);
        std::sscanf(line, "%f", &value);
        int r = WriteAo(port, address, channel, checksum, timeout, value);
        if (r == 0)
            Print("Output success!!\n\r");
        else
            Print("AO error. Error Code = %d\n\r", r);
    }
}
