#include "lib/storage/filesys.h"

#include "lib/core/system.h"
#include "lib/core/watchdog.h"
#include "lib/storage/eeprom.h"
#include "lib/storage/flash.h"
#include "lib/storage/rtc.h"

uint16_t DiskLayoutWord = 0;
FarPtr DiskCursor;
int16_t FileDateMode = 0;

namespace {
constexpr int kCrcStack = 16;

struct Geometry {
    int16_t reload = 1;
    uint16_t base[2] = {0x8000, 0};
    uint16_t end[2] = {0xF000, 0};
};
Geometry geo;

struct Writer {
    FarPtr crc_table;
    uint16_t crc = 0;
    uint16_t stack[kCrcStack] = {};
    int16_t depth = 0;
    uint16_t slot_seg = 0;  // 64 KB-aligned; 0 = no slot recorded
    uint16_t slot_off = 0;
    int16_t slot_disk = -1;
    uint32_t free_bytes = 0;
    int16_t open = 0;
    uint32_t size_written = 0;
    uint16_t file_crc = 0;
    uint16_t wseg = 0, woff = 0;  // write position
};
Writer w;

bool valid_disk(int16_t disk) { return disk == 0 || disk == 1; }

// The write position: a 64 KB-aligned segment and an offset that carries into it.
void advance(uint16_t& seg, uint16_t& off) {
    if (++off == 0) seg = uint16_t(seg + 0x1000);
}

FarPtr from_linear(uint32_t a) { return MK_FP(uint16_t(a >> 4), uint16_t(a & 15)); }

// One byte programmed and read back; the caller has refreshed the watchdogs.
bool program_checked(uint16_t seg, uint16_t off, uint8_t b) {
    hal_disable();
    int16_t r = FlashProgramByte(seg, off, b);
    hal_enable();
    return r == 0 && hal_peekb(MK_FP(seg, off)) == b;
}

// A protected sector ends the erase at once with no error bit, unchanged:
// its first word tells.
bool erase_checked(uint16_t seg) {
    RefreshWdtBoth();
    hal_disable();
    int16_t r = FlashEraseSector(seg);
    hal_enable();
    return r == 0 && hal_peekw(MK_FP(seg, 0)) == 0xFFFF;
}

// Programs a 32-byte header at a write position (no erase: the sector was
// erased when the chain entered it).
bool program_header(uint16_t seg, uint16_t off, const FlashFileHeader& h) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&h);
    for (int i = 0; i < 32; ++i) {
        RefreshWdtBoth();
        if (!program_checked(seg, off, bytes[i])) return false;
        advance(seg, off);
    }
    return true;
}

// A chain that ends exactly on a sector boundary has its next slot in a sector
// it has not entered yet: an old header there would carry the chain on into
// files deleted long ago, so that sector is erased, before the header that
// ends the chain there goes in (a power loss in between loses no more than
// the open file).
bool clear_sector_behind(int16_t disk, uint16_t seg, uint16_t off) {
    if (off != 0 || seg >= geo.end[disk] || hal_peekw(MK_FP(seg, 0)) != kFileMagic) return true;
    return erase_checked(seg);
}

void data_address(FlashFileHeader& h, uint16_t slot_seg, uint16_t slot_off) {
    uint16_t o = uint16_t(slot_off + 32);
    uint16_t seg = uint16_t(slot_seg + (o < slot_off ? 0x1000 : 0) + o / 16);
    h.data_offset = uint16_t(o % 16);
    h.data_segment = seg;
}

uint16_t crc_step(uint16_t crc, uint8_t b) {
    if (!w.crc_table.is_null()) {
        uint16_t e = hal_peekw(w.crc_table + int32_t(2 * ((crc >> 8) ^ b)));
        return uint16_t(e ^ (crc << 8));
    }
    // No table (no heap for it): the same CRC bit by bit.
    crc = uint16_t(crc ^ (uint16_t(b) << 8));
    for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

// The chain's first slot without the magic, with the room behind it.
bool find_slot(int16_t disk, FarPtr* slot, uint32_t* room) {
    uint16_t base = DiskGetBase(disk);
    if (base == 0) return false;
    uint16_t end = geo.end[disk];
    FarPtr p = MK_FP(base, 0);
    while (hal_peekw(p) == kFileMagic) {
        FarPtr next;
        if (!DiskChainNext(p, end, &next)) return false;
        p = next;
        if (p.seg >= end) return false;
    }
    int32_t f = int32_t(end - p.seg) * 16 - 32 - p.off;
    if (f < 0) return false;
    *slot = p;
    *room = uint32_t(f);
    return true;
}

// Bytes left behind the recorded slot by a file that was written but never
// closed (or by a write that failed): the rest of the slot's sector is taken to
// be erased, so they would be programmed over. They are wrapped into a
// deleted file and the slot moves behind them.
int16_t cover_leftovers(int16_t disk) {
    uint32_t slot = uint32_t(w.slot_seg) * 16 + w.slot_off;
    uint32_t stop = (slot | 0xFFFF) + 1;
    uint32_t disk_end = uint32_t(geo.end[disk]) * 16;
    if (stop > disk_end) stop = disk_end;
    int64_t last = -1;
    for (uint32_t a = slot; a < stop; ++a)
        if (hal_peekb(from_linear(a)) != 0xFF) last = a;
    if (last < 0) return 0;

    FlashFileHeader h;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&h);
    for (int i = 0; i < 32; ++i) raw[i] = 0xFF;
    h.magic = kFileMagic;
    h.size = uint32_t(last + 1) > slot + 32 ? uint32_t(last + 1) - (slot + 32) : 0;
    data_address(h, w.slot_seg, w.slot_off);
    uint16_t crc = 0;
    for (uint32_t i = 0; i < h.size; ++i) crc = crc_step(crc, hal_peekb(from_linear(slot + 32 + i)));
    h.crc = crc;
    h.status = kFileDeleted;
    // Bytes at the slot itself that the header cannot be programmed over are
    // no leftovers of ours: leave them, rather than add a half header to the chain.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&h);
    for (uint32_t i = 0; i < 32; ++i)
        if ((hal_peekb(from_linear(slot + i)) & bytes[i]) != bytes[i]) {
            FileResetState();
            return kFileFlashError;
        }
    uint32_t behind = slot + 32 + h.size;
    if (!clear_sector_behind(disk, uint16_t((behind >> 4) & 0xF000), uint16_t(behind)) ||
        !program_header(w.slot_seg, w.slot_off, h)) {
        FileResetState();
        return kFileFlashError;
    }
    FileResetState();
    DiskFreeSize(disk);
    return 0;
}
}  // namespace

FarPtr FarPtrAdd(FarPtr p, uint32_t count) {
    uint32_t t = uint32_t(p.off) + count;
    // Past the 1 MB space (a corrupt size): an address above every disk.
    if (t < count || t >= 0x100000) return MK_FP(0xFFFF, 0x000F);
    uint16_t q = LongDiv(t, 16);
    uint32_t seg = uint32_t(p.seg) + q;
    if (seg > 0xFFFF) return MK_FP(0xFFFF, 0x000F);
    return MK_FP(uint16_t(seg), uint16_t(t - uint32_t(q) * 16));
}

void DiskLoadLayout() {
    if (FlashSizeK == 0) FlashDetect();
    uint16_t expected = FlashSizeK == 256 ? 3 : 7;
    uint8_t b[2] = {uint8_t(DiskLayoutWord), uint8_t(DiskLayoutWord >> 8)};
    EepromReadBlock(7, 254, 2, b);  // a failed read leaves the copy as it was
    DiskLayoutWord = uint16_t(b[0] | b[1] << 8);
    uint16_t a = DiskLayoutWord & 7, bb = (DiskLayoutWord >> 3) & 7, rest = (DiskLayoutWord >> 6) & 7;
    uint16_t total = DiskLayoutWord >> 9;
    if (a + bb + rest != total || total != expected) {
        DiskLayoutWord = uint16_t(expected | expected << 9);
        a = expected;
        bb = 0;
    }
    geo.reload = 0;
    uint16_t base = FlashSizeK == 256 ? 0xC000 : 0x8000;
    if (a) {
        geo.base[0] = base;
        geo.end[0] = uint16_t(base + a * 0x1000);
    } else {
        geo.base[0] = geo.end[0] = 0;
    }
    if (bb) {
        geo.base[1] = uint16_t(base + a * 0x1000);
        geo.end[1] = uint16_t(geo.base[1] + bb * 0x1000);
    } else {
        geo.base[1] = geo.end[1] = 0;
    }
}

uint16_t DiskSelect(int16_t disk) {
    if (FlashSizeK == 0) FlashDetect();
    if (geo.reload) DiskLoadLayout();
    if (!valid_disk(disk)) {
        DiskCursor = MK_FP(0, 0);
        return 0;
    }
    DiskCursor = MK_FP(geo.base[disk], 0);
    return geo.base[disk];
}

uint16_t DiskGetBase(int16_t disk) {
    DiskLoadLayout();
    return valid_disk(disk) ? geo.base[disk] : 0;
}

uint16_t DiskEndSeg(int16_t disk) { return valid_disk(disk) ? geo.end[disk] : 0; }

bool DiskChainNext(FarPtr header, uint16_t end_seg, FarPtr* next) {
    if (header.seg >= end_seg) return false;
    uint32_t remaining = uint32_t(end_seg - header.seg) * 16 - header.off;
    if (remaining < 32) return false;  // a header cut off by the disk's end
    uint32_t size = hal_peekd(header + 20);
    if (size > remaining - 32) return false;  // a size running past the disk
    *next = FarPtrAdd(header, size + 32);
    return true;
}

uint32_t DiskFreeSize(int16_t disk) {
    FarPtr slot;
    uint32_t room = 0;
    if (w.open) {
        // The open file's record stays; its disk has what the file left.
        if (disk == w.slot_disk) return w.free_bytes;
        return find_slot(disk, &slot, &room) ? room : 0;
    }
    if (!find_slot(disk, &slot, &room)) return 0;
    w.slot_seg = slot.seg & 0xF000;
    w.slot_off = uint16_t(uint32_t(slot.seg) * 16 + slot.off);
    w.slot_disk = disk;
    w.free_bytes = room;
    return room;
}

int16_t DiskDeleteAll(int16_t disk) {
    uint16_t base = DiskGetBase(disk);
    if (base == 0) return -3;
    if (hal_peekw(MK_FP(base, 0)) != kFileMagic) return -2;
    FlashProgramByte(base, 0, 0);
    FlashProgramByte(base, 1, 0);
    if (hal_peekw(MK_FP(base, 0)) == kFileMagic) return -1;
    if (w.slot_disk == disk) FileResetState();
    return 0;
}

int16_t FileOpenWrite(int16_t disk) {
    // A file still open on this disk is dropped; its bytes are wrapped up
    // below. One open on the other disk stays: its slot answers -2.
    if (w.open && w.slot_disk == disk) FileResetState();
    if (w.slot_seg == 0)
        DiskFreeSize(disk);
    else if (w.slot_disk != disk)
        return -2;
    if (w.slot_seg == 0 || w.free_bytes == 0) return -1;
    if (w.slot_off != 0) {
        int16_t r = cover_leftovers(disk);
        if (r) return r;
        if (w.slot_seg == 0 || w.free_bytes == 0) return -1;
    }
    w.wseg = w.slot_seg;
    w.woff = w.slot_off;
    for (int i = 0; i < 32; ++i) {
        if (w.woff == 0 && !erase_checked(w.wseg)) {
            FileResetState();
            return kFileFlashError;
        }
        advance(w.wseg, w.woff);
    }
    w.open = 1;
    w.size_written = 0;
    CrcInitTable();  // without a table the CRC is computed bit by bit
    w.file_crc = 0;
    return 0;
}

int32_t FileWrite(int16_t disk, const void* buffer, uint16_t count) {
    if (!w.open) return -3;
    if (disk != w.slot_disk) return -2;
    if (!buffer) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    CrcPush();
    CrcSet(w.file_crc);
    int32_t written = 0;
    bool failed = false;
    while (count > 0 && w.free_bytes > 0) {
        if (w.woff == 0 && !erase_checked(w.wseg)) {
            failed = true;
            break;
        }
        RefreshWdtBoth();
        CrcUpdateByte(*b);
        if (!program_checked(w.wseg, w.woff, *b)) {
            failed = true;
            break;
        }
        ++b;
        advance(w.wseg, w.woff);
        ++written;
        --w.free_bytes;
        --count;
        ++w.size_written;
    }
    w.file_crc = CrcGet();
    CrcPop();
    if (failed) {
        // The file cannot be finished; the next open wraps its bytes up.
        FileResetState();
        return kFileFlashError;
    }
    return written;
}

int16_t FileClose(int16_t disk, FlashFileHeader* h) {
    if (!w.open) return -3;
    if (disk != w.slot_disk) return -2;
    h->magic = kFileMagic;
    h->size = w.size_written;
    if (FileDateMode == 1) {
        if (h->year == 0) {
            h->year = 26;
            h->month = 1;
            h->day = 1;
            h->hour = 12;
            h->minute = 0;
            h->second = 0;
        }
    } else if (FileDateMode == 2) {
        RtcDateTime dt;
        RtcGetDateTime(&dt);
        h->year = uint8_t(dt.year - 1980);
        h->month = dt.month;
        h->day = dt.day;
        h->hour = dt.hour;
        h->minute = dt.minute;
        h->second = dt.second;
    }
    data_address(*h, w.slot_seg, w.slot_off);
    h->crc = w.file_crc;
    h->status = 0xFFFF;
    if (!clear_sector_behind(disk, w.wseg, w.woff) || !program_header(w.slot_seg, w.slot_off, *h)) {
        FileResetState();
        return kFileFlashError;
    }
    FileResetState();
    return 0;
}

void FileResetState() {
    w.open = 0;
    w.slot_seg = 0;
    w.size_written = 0;
    w.slot_disk = -1;
}

int16_t CrcInitTable() {
    if (!w.crc_table.is_null()) return 0;
    FarPtr t = hal_farmalloc(512);
    if (t.is_null()) return -1;
    for (uint16_t i = 0; i < 256; ++i) {
        uint16_t acc = 0, v = uint16_t(i << 8);
        for (int k = 0; k < 8; ++k) {
            bool differ = ((acc ^ v) & 0x8000) != 0;
            acc = uint16_t(acc << 1);
            if (differ) acc ^= 0x1021;
            v = uint16_t(v << 1);
        }
        hal_pokew(t + int32_t(2 * i), acc);
    }
    w.crc_table = t;
    return 0;
}

void CrcSet(uint16_t value) { w.crc = value; }
uint16_t CrcGet() { return w.crc; }

uint16_t CrcUpdateByte(uint8_t b) {
    w.crc = crc_step(w.crc, b);
    return w.crc;
}

void CrcUpdateBuffer(const void* buffer, uint16_t count) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    for (uint16_t i = 0; i < count; ++i) w.crc = crc_step(w.crc, b[i]);
}

uint16_t CrcUpdateFar(FarPtr buffer, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) w.crc = crc_step(w.crc, hal_peekb(buffer + int32_t(i)));
    return w.crc;
}

int16_t CrcPush() {
    if (w.depth >= kCrcStack) return -1;
    w.stack[w.depth++] = w.crc;
    return 0;
}

int16_t CrcPop() {
    if (w.depth <= 0) return -1;
    w.crc = w.stack[--w.depth];
    return 0;
}

void DiskResetModuleData() {
    geo = Geometry();
    w = Writer();
    DiskLayoutWord = 0;
    DiskCursor = MK_FP(0, 0);
    FileDateMode = 0;
}
