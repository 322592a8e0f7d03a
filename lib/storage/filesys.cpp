#include "lib/storage/filesys.h"

#include "lib/core/errors.h"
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
    // What lies at the recorded slot (kSlotClean, kSlotLeftover, kSlotBlocked).
    int16_t slot_state = 0;
    uint32_t leftover_size = 0, erase_next = 0;
};
Writer w;

bool valid_disk(int16_t disk) { return disk == 0 || disk == 1; }

// The write position: a 64 KB-aligned segment and an offset that carries into it.
void advance(uint16_t& seg, uint16_t& off) {
    if (++off == 0) seg = uint16_t(seg + 0x1000);
}

FarPtr from_linear(uint32_t a) { return MK_FP(uint16_t(a >> 4), uint16_t(a & 15)); }
uint32_t linear(FarPtr p) { return uint32_t(p.seg) * 16 + p.off; }
uint8_t byte_at(uint32_t a) { return hal_peekb(from_linear(a)); }
uint16_t sector_seg(uint32_t a) { return uint16_t((a >> 4) & 0xF000); }

constexpr uint32_t kSector = 0x10000;
uint32_t sector_start(uint32_t a) { return a & ~(kSector - 1); }

// One byte programmed and read back; the caller has refreshed the watchdogs.
bool program_checked(uint16_t seg, uint16_t off, uint8_t b) {
    hal_disable();
    int16_t r = FlashProgramByte(seg, off, b);
    hal_enable();
    return r == 0 && hal_peekb(MK_FP(seg, off)) == b;
}

bool program_at(uint32_t a, uint8_t b) {
    if (byte_at(a) == b) return true;
    RefreshWdtBoth();
    return program_checked(sector_seg(a), uint16_t(a), b);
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

// Header bytes in the order they are programmed: the magic word last, so
// that a power cut before it leaves no header in the chain, only bytes at the
// free slot that the next open wraps up.
bool program_header(uint32_t at, const FlashFileHeader& h) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&h);
    for (uint16_t i = kHeaderMagicAt + 2; i < kHeaderBytes; ++i)
        if (!program_at(at + i, bytes[i])) return false;
    return program_at(at + kHeaderMagicAt, bytes[kHeaderMagicAt]) &&
           program_at(at + kHeaderMagicAt + 1, bytes[kHeaderMagicAt + 1]);
}

// A chain that ends exactly on a sector boundary has its next slot in a sector
// it has not entered yet: an old header there would carry the chain on into
// files deleted long ago, so that sector is erased, before the header that
// ends the chain there goes in (a power loss in between loses no more than
// the open file).
bool clear_sector_behind(int16_t disk, uint32_t behind) {
    uint16_t seg = sector_seg(behind);
    if (uint16_t(behind) != 0 || seg >= geo.end[disk] || hal_peekw(MK_FP(seg, 0)) != kFileMagic) return true;
    return erase_checked(seg);
}

void data_address(FlashFileHeader& h, uint16_t slot_seg, uint16_t slot_off) {
    uint16_t o = uint16_t(slot_off + kHeaderBytes);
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

// The chain's end: its first slot without the magic, or a header whose size
// would carry the walk past the disk (a close cut short before its size was
// in), with the room behind it.
bool find_slot(int16_t disk, FarPtr* slot, uint32_t* room) {
    uint16_t base = DiskGetBase(disk);
    if (base == 0) return false;
    uint16_t end = geo.end[disk];
    FarPtr p = MK_FP(base, 0);
    while (hal_peekw(p) == kFileMagic) {
        FarPtr next;
        if (!DiskChainNext(p, end, &next)) break;
        p = next;
        if (p.seg >= end) return false;
    }
    int32_t f = int32_t(end - p.seg) * 16 - kHeaderBytes - p.off;
    if (f < 0) return false;
    *slot = p;
    *room = uint32_t(f);
    return true;
}

// The smallest value at or above lo that has 1 bits only where mask has
// them (a field that programming can still give), or false.
bool fitting_value(uint32_t mask, uint32_t lo, uint32_t* out) {
    uint32_t bad = lo & ~mask;
    if (!bad) {
        *out = lo;
        return true;
    }
    int top = 31;
    while (!(bad >> top & 1)) --top;
    for (int j = top + 1; j < 32; ++j)
        if ((mask >> j & 1) && !(lo >> j & 1)) {
            uint32_t above = j == 31 ? 0 : lo & (0xFFFFFFFFu << (j + 1));
            *out = above | (uint32_t(1) << j);
            return true;
        }
    return false;
}

// The last byte that is not erased in [from, to), or -1.
int32_t last_used(uint32_t from, uint32_t to) {
    for (uint32_t a = to; a > from;)
        if (byte_at(--a) != 0xFF) return int32_t(a);
    return -1;
}

bool can_take(uint32_t at, const uint8_t* want, uint16_t n, uint32_t erased_from) {
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t now = at + i >= erased_from ? 0xFF : byte_at(at + i);
        if ((now & want[i]) != want[i]) return false;
    }
    return true;
}

struct SlotPlan {
    int16_t state = kSlotNone;
    uint32_t slot = 0;
    uint32_t size = 0;        // kSlotLeftover: data bytes of the deleted file
    uint32_t erase_next = 0;  // the sector the slot's header runs into, to be erased first; 0 none
};

// What lies at the free slot. Behind the chain's end the rest of its sector
// is erased, unless a file was being written or closed there when the power
// went: its bytes (data, a header without its magic, or one with the magic but
// not yet its size) are wrapped into a deleted file. That file ends where the
// rest of a sector is erased, or at a sector's start, and its size can only
// keep the bits the size field still has.
SlotPlan plan_slot(int16_t disk, uint32_t slot) {
    SlotPlan p;
    p.slot = slot;
    p.state = kSlotClean;
    uint32_t sec_end = sector_start(slot) + kSector;
    if (slot == sector_start(slot) || last_used(slot, sec_end) < 0) return p;  // the open erases a sector it starts

    uint32_t disk_end = uint32_t(geo.end[disk]) * 16;
    const uint8_t magic[2] = {uint8_t(kFileMagic), uint8_t(kFileMagic >> 8)};
    const uint8_t deleted[2] = {uint8_t(kFileDeleted), uint8_t(kFileDeleted >> 8)};
    // A header that runs into the next sector may find old bytes there; that
    // sector holds no file of the chain, so it can be erased.
    uint32_t erased_from = 0xFFFFFFFF;
    bool fits = can_take(slot + kHeaderMagicAt, magic, 2, erased_from) &&
                can_take(slot + kHeaderStatusAt, deleted, 2, erased_from);
    if (!fits && slot + kHeaderBytes > sec_end && sec_end < disk_end) {
        erased_from = sec_end;
        fits = can_take(slot + kHeaderMagicAt, magic, 2, erased_from) &&
               can_take(slot + kHeaderStatusAt, deleted, 2, erased_from);
        p.erase_next = sec_end;
    }
    p.state = kSlotBlocked;
    if (!fits) return p;
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        uint32_t a = slot + kHeaderSizeAt + uint32_t(i);
        bits = bits << 8 | (a >= erased_from ? 0xFF : byte_at(a));
    }
    uint32_t first = slot + kHeaderBytes;
    auto take = [&](uint32_t lo, uint32_t hi) {  // the file ends in [lo, hi)
        uint32_t v;
        if (!fitting_value(bits, lo - first, &v) || v >= hi - first) return false;
        p.size = v;
        p.state = kSlotLeftover;
        return true;
    };
    for (uint32_t sec = sector_start(slot); sec < disk_end; sec += kSector) {
        uint32_t to = sec + kSector;
        if (sec >= first && take(sec, sec + 1)) return p;
        uint32_t from = sec > first ? sec : first;
        if (from >= to) continue;
        int32_t last = sec >= erased_from ? -1 : last_used(from, to);
        uint32_t lo = last < 0 ? from : uint32_t(last) + 1;
        if (lo < to && take(lo, to)) return p;
    }
    if (disk_end >= first && take(disk_end, disk_end + 1)) return p;
    p.erase_next = 0;
    return p;
}

// The room the next file gets at a slot: behind the deleted file that wraps
// up what is left there.
uint32_t room_at(int16_t disk, FarPtr slot, uint32_t room, SlotPlan* plan) {
    *plan = plan_slot(disk, linear(slot));
    if (plan->state != kSlotLeftover) return room;
    uint32_t next = plan->slot + kHeaderBytes + plan->size + kHeaderBytes;
    uint32_t disk_end = uint32_t(geo.end[disk]) * 16;
    return next <= disk_end ? disk_end - next : 0;
}

// The deleted file over the leftovers: status and size before the magic, so
// that a power cut in between leaves a header no walk takes for a live file.
// The data address and the CRC go in where their bits allow.
int16_t wrap_leftovers(int16_t disk, const SlotPlan& p) {
    FlashFileHeader h;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&h);
    for (uint16_t i = 0; i < kHeaderBytes; ++i) raw[i] = 0xFF;
    h.magic = kFileMagic;
    h.size = p.size;
    data_address(h, sector_seg(p.slot), uint16_t(p.slot));
    uint16_t crc = 0;
    for (uint32_t i = 0; i < h.size; ++i) crc = crc_step(crc, byte_at(p.slot + kHeaderBytes + i));
    h.crc = crc;
    h.status = kFileDeleted;
    bool ok = !p.erase_next || erase_checked(sector_seg(p.erase_next));
    ok = ok && clear_sector_behind(disk, p.slot + kHeaderBytes + p.size);
    struct Field {
        uint16_t at, n;
        bool needed;
    } const fields[] = {{kHeaderDataOffsetAt, 4, false},
                        {kHeaderCrcAt, 2, false},
                        {kHeaderStatusAt, 2, true},
                        {kHeaderSizeAt, 4, true},
                        {kHeaderMagicAt, 2, true}};
    for (const Field& f : fields) {
        if (!ok) break;
        if (!f.needed && !can_take(p.slot + f.at, raw + f.at, f.n, 0xFFFFFFFF)) continue;
        for (uint16_t i = 0; i < f.n && ok; ++i) ok = program_at(p.slot + f.at + i, raw[f.at + i]);
    }
    FileResetState();
    if (!ok) return kFileFlashError;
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
    if (remaining < kHeaderBytes) return false;  // a header cut off by the disk's end
    uint32_t size = hal_peekd(header + kHeaderSizeAt);
    if (size > remaining - kHeaderBytes) return false;  // a size running past the disk
    *next = FarPtrAdd(header, size + kHeaderBytes);
    return true;
}

uint32_t DiskFreeSize(int16_t disk) {
    FarPtr slot;
    uint32_t room = 0;
    SlotPlan plan;
    if (w.open) {
        // The open file's record stays; its disk has what the file left.
        if (disk == w.slot_disk) return w.free_bytes;
        return find_slot(disk, &slot, &room) ? room_at(disk, slot, room, &plan) : 0;
    }
    if (!find_slot(disk, &slot, &room)) return 0;
    w.slot_seg = slot.seg & 0xF000;
    w.slot_off = uint16_t(linear(slot));
    w.slot_disk = disk;
    w.free_bytes = room_at(disk, slot, room, &plan);
    w.slot_state = plan.state;
    w.leftover_size = plan.size;
    w.erase_next = plan.erase_next;
    return w.free_bytes;
}

DiskSlotInfo DiskInspectSlot(int16_t disk) {
    DiskSlotInfo info = {kSlotNone, FarPtr(), 0};
    FarPtr slot;
    uint32_t room = 0;
    if (!find_slot(disk, &slot, &room)) return info;
    SlotPlan plan = plan_slot(disk, linear(slot));
    info.state = plan.state;
    info.slot = slot;
    info.size = plan.size;
    return info;
}

int16_t DiskDeleteAll(int16_t disk) {
    uint16_t base = DiskGetBase(disk);
    if (base == 0) return kErrNoDisk;
    if (hal_peekw(MK_FP(base, 0)) != kFileMagic) return kErrDiskEmpty;
    FlashProgramByte(base, 0, 0);
    FlashProgramByte(base, 1, 0);
    if (hal_peekw(MK_FP(base, 0)) == kFileMagic) return kErrDiskNotCleared;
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
        return kErrOtherDisk;
    if (w.slot_seg == 0 || w.free_bytes == 0) return kErrDiskFull;
    SlotPlan plan;
    plan.slot = uint32_t(w.slot_seg) * 16 + w.slot_off;
    plan.state = w.slot_state;
    plan.size = w.leftover_size;
    plan.erase_next = w.erase_next;
    if (plan.state == kSlotBlocked) {
        FileResetState();
        return kFileFlashError;
    }
    if (plan.state == kSlotLeftover) {
        int16_t r = wrap_leftovers(disk, plan);
        if (r) return r;
        if (w.slot_seg == 0 || w.free_bytes == 0) return kErrDiskFull;
        // The slot behind the deleted file is erased by its choice; a flash
        // that did not keep what it took says otherwise.
        if (w.slot_state != kSlotClean) {
            FileResetState();
            return kFileFlashError;
        }
    }
    w.wseg = w.slot_seg;
    w.woff = w.slot_off;
    for (int i = 0; i < kHeaderBytes; ++i) {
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
    if (!w.open) return kErrNotOpen;
    if (disk != w.slot_disk) return kErrOtherDisk;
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
    if (!w.open) return kErrNotOpen;
    if (disk != w.slot_disk) return kErrOtherDisk;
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
    if (!clear_sector_behind(disk, uint32_t(w.wseg) * 16 + w.woff) ||
        !program_header(uint32_t(w.slot_seg) * 16 + w.slot_off, *h)) {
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
    if (t.is_null()) return kErrCrcTable;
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
    if (w.depth >= kCrcStack) return kErrCrcStack;
    w.stack[w.depth++] = w.crc;
    return 0;
}

int16_t CrcPop() {
    if (w.depth <= 0) return kErrCrcStack;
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
