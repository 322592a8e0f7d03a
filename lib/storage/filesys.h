// Flash disks A (0) and B (1): runs of whole 64 KB flash segments placed by the
// layout word in EEPROM block 7. A disk holds a chain of files, each a 32-byte
// header followed by its data; files are only appended, and a whole disk is
// cleared at once. Every file carries a CRC-16/XMODEM of its data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hal/hal.h"

#pragma pack(push, 1)
struct FlashFileHeader {
    uint16_t magic;  // 0x5EC3
    char name[12];
    uint8_t year;  // year - 1980
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint32_t size;         // data bytes behind the header
    uint16_t data_offset;  // data address, normalised (offset 0-15)
    uint16_t data_segment;
    uint16_t crc;
    uint16_t status;  // 0xFFFF as written, 0xEEEE deleted
};
#pragma pack(pop)
static_assert(sizeof(FlashFileHeader) == 32, "the header is 32 bytes on the flash");

constexpr uint16_t kFileMagic = 0x5EC3;
constexpr uint16_t kFileDeleted = 0xEEEE;

// Where the fields lie in a header on the flash.
constexpr uint16_t kHeaderBytes = sizeof(FlashFileHeader);
constexpr uint16_t kHeaderMagicAt = offsetof(FlashFileHeader, magic);
constexpr uint16_t kHeaderNameAt = offsetof(FlashFileHeader, name);
constexpr uint16_t kHeaderSizeAt = offsetof(FlashFileHeader, size);
constexpr uint16_t kHeaderDataOffsetAt = offsetof(FlashFileHeader, data_offset);
constexpr uint16_t kHeaderDataSegmentAt = offsetof(FlashFileHeader, data_segment);
constexpr uint16_t kHeaderCrcAt = offsetof(FlashFileHeader, crc);
constexpr uint16_t kHeaderStatusAt = offsetof(FlashFileHeader, status);

extern uint16_t DiskLayoutWord;  // RAM copy of the layout word
extern FarPtr DiskCursor;        // chain position of the lookup
extern int16_t FileDateMode;     // 0 caller's date, 1 a fixed date when the year is 0, 2 the clock chip

FarPtr FarPtrAdd(FarPtr p, uint32_t count);
void DiskLoadLayout();
uint16_t DiskSelect(int16_t disk);
uint16_t DiskGetBase(int16_t disk);
uint32_t DiskFreeSize(int16_t disk);
int16_t DiskDeleteAll(int16_t disk);
int16_t FileOpenWrite(int16_t disk);
int32_t FileWrite(int16_t disk, const void* buffer, uint16_t count);
int16_t FileClose(int16_t disk, FlashFileHeader* header);
void FileResetState();

int16_t CrcInitTable();
void CrcSet(uint16_t value);
uint16_t CrcGet();
uint16_t CrcUpdateByte(uint8_t b);
void CrcUpdateBuffer(const void* buffer, uint16_t count);
uint16_t CrcUpdateFar(FarPtr buffer, uint16_t count);
int16_t CrcPush();
int16_t CrcPop();

// A flash write that did not take (erase or program failed, or the byte did
// not read back as written).
constexpr int16_t kFileFlashError = -4;

// The chain: the end segment of a disk (0 when it does not exist), and the
// step to the next header. The step refuses a header whose size would carry
// it past the disk's end.
uint16_t DiskEndSeg(int16_t disk);
bool DiskChainNext(FarPtr header, uint16_t end_seg, FarPtr* next);

// The free slot as the next open finds it. A header that a power cut left
// unfinished, or bytes of a file that was never closed, are wrapped into a
// deleted file of `size` data bytes by the next open, and the slot moves
// behind them; bytes there that cannot be wrapped make the open fail (-4).
constexpr int16_t kSlotNone = 0;      // no free slot: no disk, or the chain fills it
constexpr int16_t kSlotClean = 1;     // ready for the next file
constexpr int16_t kSlotLeftover = 2;  // left over by an unfinished file
constexpr int16_t kSlotBlocked = 3;   // not erased, and no header can be put over them
struct DiskSlotInfo {
    int16_t state;
    FarPtr slot;
    uint32_t size;
};
DiskSlotInfo DiskInspectSlot(int16_t disk);

// Back to the values of a freshly loaded program, for a program image that
// runs on a new machine (tests, the host tool).
void DiskResetModuleData();
