#include "lib/remote/cmdline.h"

#include "lib/core/errors.h"
#include "lib/core/system.h"
#include "lib/serial/comport.h"

namespace {
constexpr int kCr = 13;

const char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

int SendCmdLine(int port, const char* text, int checksum) {
    if (port < 1 || port > 8) return kErrBadPort;
    int (*to_com)(int) = ComDispatchTable.ToCom_[port];
    uint8_t sum = 0;
    // A byte the port's send time-out drops is lost without a report.
    for (const char* p = text; p && *p; ++p) {
        to_com(uint8_t(*p));
        sum = uint8_t(sum + uint8_t(*p));
    }
    if (checksum) {
        to_com(kHexDigits[sum >> 4]);
        to_com(kHexDigits[sum & 0x0F]);
    }
    to_com(kCr);
    return 0;
}

int ReceiveReplyLine(int port, char* buf, int bufsize, int32_t timeout, int checksum) {
    if (port < 1 || port > 8) {
        // Nothing is read, but the caller still gets a text it can print.
        if (buf && bufsize > 0) buf[0] = 0;
        return kErrBadPort;
    }
    int (*is_com)() = ComDispatchTable.IsCom_[port];
    int (*read_com)() = ComDispatchTable.ReadCom_[port];
    // Room for the characters; the last byte of buf is kept for the NUL.
    int room = (buf && bufsize > 0) ? bufsize - 1 : -1;
    uint32_t start = GetTimeTicks();
    int n = 0;
    uint8_t sum = 0;
    for (;;) {
        int c = -1;
        // A receive error flag (-7) is read like a waiting byte; the read clears it.
        if (is_com() != 0) c = read_com();
        if (c >= 0) {
            c &= 0xFF;
            if (c == kCr) break;
            if (c == 0) continue;
            // Bytes beyond the buffer are dropped; the line still ends at its CR.
            if (n < room) {
                buf[n++] = char(c);
                sum = uint8_t(sum + c);
            }
            continue;
        }
        // No byte after all (also when the error flag stood on an empty ring): look at the clock.
        if (int32_t(GetTimeTicks() - start) > timeout) {
            if (room >= 0) buf[n] = 0;
            return kErrTimeout;
        }
    }
    if (room < 0) return checksum ? kErrChecksum : 0;
    buf[n] = 0;
    if (!checksum) return 0;
    if (n < 2) return kErrChecksum;
    uint8_t hi = uint8_t(buf[n - 2]), lo = uint8_t(buf[n - 1]);
    sum = uint8_t(sum - hi - lo);
    if (hi != uint8_t(kHexDigits[sum >> 4]) || lo != uint8_t(kHexDigits[sum & 0x0F])) return kErrChecksum;
    return 0;
}

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}
