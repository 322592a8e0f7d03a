// Command lines of the remote I/O modules on a serial port: the text, an
// optional two-digit checksum (byte sum modulo 256, upper-case hex, high digit
// first) and CR. The sender and the reader take a port number 1..8 and reach
// the port's own byte calls through ComDispatchTable.
#pragma once

#include <cstdint>

int SendCmdLine(int port, const char* text, int checksum);
// Reads one line up to CR into buf (bufsize bytes, NUL included; always
// NUL-terminated, also on a bad port or a time-out). 0 line received, -1 bad port,
// -5 time-out, -14 checksum wrong.
int ReceiveReplyLine(int port, char* buf, int bufsize, int32_t timeout, int checksum);
int HexDigitValue(int c);
