// The kit's return codes. 0 is success; a failure answers a negative code.
// The serial, command-line and tick-hook codes mean the same in every module;
// the board and memory modules give some of the same numbers meanings of their
// own, named here per module, so that no module spells a bare number.
#pragma once

#include <cstdint>

constexpr int16_t kOk = 0;

// Serial ports, command lines, tick hooks.
constexpr int16_t kErrBadPort = -1;        // port (or channel, axis) number out of range
constexpr int16_t kErrDataBits = -2;       // data bits not supported by the port
constexpr int16_t kErrParity = -3;         // parity, or a parity and stop-bit pair, not supported
constexpr int16_t kErrStopBits = -4;       // stop bits not supported (COM3-COM8)
constexpr int16_t kErrTimeout = -5;        // a send or a reply timed out
constexpr int16_t kErrNoData = -6;         // nothing received
constexpr int16_t kErrReceive = -7;        // received bytes were lost (error flag, full ring)
constexpr int16_t kErrBaudRate = -13;      // baud rate outside the port's range
constexpr int16_t kErrChecksum = -14;      // a reply's checksum does not match
constexpr int16_t kErrStopWatch = -15;     // stop-watch index outside 0..7
constexpr int16_t kErrTriggerLevel = -17;  // receive FIFO trigger level the UART lacks
constexpr int16_t kErrNoMemory = -20;      // no heap block for a ring

// Encoder counter boards.
constexpr int16_t kErrEncoderMode = -2;      // counting mode or XOR bit refused
constexpr int16_t kErrEncoderOldBoard = -3;  // the call needs the newer board generation
constexpr int16_t kErrEncoderLogic = -4;     // the call needs board logic of version 4 or more
constexpr int16_t kErrEncoderSampling = -5;  // an old-board count never read twice alike

// Board EEPROMs (the analog boards' and the Q237's).
constexpr int16_t kErrEepromRange = -2;    // the bytes run past the chip
constexpr int16_t kErrEepromAddress = -9;  // address outside the block
constexpr int16_t kErrEepromBlock = -10;   // block outside the chip
constexpr int16_t kErrEepromBoard = -1;    // board number with no EEPROM wiring known

// Memory boards and the controller's memories.
constexpr int16_t kErrEepromNoAnswer = -1;  // the controller's EEPROM did not acknowledge
constexpr int16_t kErrSramOffset = -2;      // SRAM offset outside the window
constexpr int16_t kErrNandPastPage = -9;    // column and length beyond the 528-byte page
constexpr int16_t kErrRtcAddress = -9;      // clock RAM address outside 0..30
constexpr int16_t kErrSramBlock = -10;      // SRAM block outside the board
constexpr int16_t kErrFlashSegment = -12;   // outside the writable flash
constexpr int16_t kErrNandNoBuffer = -60;   // blank test without a buffer
constexpr int16_t kErrNandBusy = -200;      // busy before a spare-byte access

// Flash disks (the flash error -4 is kFileFlashError beside the file system).
constexpr int16_t kErrDiskNotCleared = -1;  // the first header's magic still reads after the delete
constexpr int16_t kErrDiskFull = -1;        // no room at the free slot
constexpr int16_t kErrCrcTable = -1;        // no heap block for the CRC table
constexpr int16_t kErrCrcStack = -1;        // CRC stack full on a push, empty on a pop
constexpr int16_t kErrDiskEmpty = -2;       // no file on the disk to delete
constexpr int16_t kErrOtherDisk = -2;       // the slot or the open file is on the other disk
constexpr int16_t kErrNoDisk = -3;          // the disk does not exist
constexpr int16_t kErrNotOpen = -3;         // no file open
