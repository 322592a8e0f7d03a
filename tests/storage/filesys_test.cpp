// The flash-disk file system on the simulated flash and EEPROM.
#include "lib/storage/filesys.h"

#include "lib/core/watchdog.h"
#include "lib/storage/config.h"
#include "storage_fixture.h"

namespace {
constexpr uint32_t kFreshA = 7 * 65536 - 32;  // 458,720

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + seed) & 0xFF);
    return s;
}

// A header written straight into the flash, as an earlier chain or a power
// loss left it.
void plant_header(sim::JedecFlash& f, uint32_t linear, const char* name, uint32_t size, uint16_t status = 0xFFFF) {
    FlashFileHeader h;
    std::memset(&h, 0xFF, sizeof h);
    h.magic = kFileMagic;
    std::memset(h.name, 0, sizeof h.name);
    std::memcpy(h.name, name, strnlen(name, sizeof h.name));  // a fixed field, not a C string
    h.size = size;
    h.status = status;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&h);
    for (int i = 0; i < 32; ++i) f.set_array(linear + uint32_t(i), raw[i]);
}
}  // namespace

using DiskTest = StorageTest;

TEST_F(DiskTest, FreshDefaultDisksReportTheirRoom) {
    EXPECT_EQ(DiskFreeSize(0), kFreshA);
    EXPECT_EQ(DiskGetBase(0), 0x8000);
    EXPECT_EQ(DiskGetBase(1), 0);
    EXPECT_EQ(DiskFreeSize(1), 0u);
    EXPECT_EQ(DiskFreeSize(2), 0u);
    make("flash=0xB0");
    EXPECT_EQ(DiskFreeSize(0), 196576u);
    EXPECT_EQ(DiskGetBase(0), 0xC000);
}

TEST_F(DiskTest, WrittenFileHasItsHeaderByteForByteAndItsCrc) {
    ASSERT_EQ(FileOpenWrite(0), 0);
    EXPECT_EQ(FileWrite(0, "1234", 4), 4);
    EXPECT_EQ(FileWrite(0, "56789", 5), 5);  // the CRC chains over calls
    FlashFileHeader h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.name, "check.txt");
    h.year = 44;
    h.month = 5;
    h.day = 6;
    h.hour = 7;
    h.minute = 8;
    h.second = 9;
    ASSERT_EQ(FileClose(0, &h), 0);
    const std::vector<uint8_t> expected = {
        0xC3, 0x5E, 'c', 'h', 'e', 'c', 'k', '.', 't',  'x',  't',  0,    0,    0,    44,   5,
        6,    7,    8,   9,   9,   0,   0,   0,   0x00, 0x00, 0x02, 0x80, 0xC3, 0x31, 0xFF, 0xFF,
    };
    EXPECT_EQ(flash_bytes(0x80000, 32), expected);
    EXPECT_EQ(h.crc, 0x31C3);  // CRC-16/XMODEM of "123456789"
    EXPECT_EQ(h.data_segment, 0x8002);
    std::vector<uint8_t> data = flash_bytes(0x80020, 9);
    EXPECT_EQ(std::string(data.begin(), data.end()), "123456789");
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 32 - 9);

    // The next header follows at once; its data address is normalised.
    ASSERT_EQ(put_file(0, "two", "xy"), 0);
    EXPECT_EQ(c->flash->array(0x80029), 0xC3);
    EXPECT_EQ(PeekWord(0x8002, 0x0009 + 24), 0x0009);  // data offset
    EXPECT_EQ(PeekWord(0x8002, 0x0009 + 26), 0x8004);  // data segment
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 32 - 9 - 32 - 2);

    // A file of no bytes is a header alone.
    ASSERT_EQ(put_file(0, "empty", ""), 0);
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 32 - 9 - 32 - 2 - 32);
}

TEST_F(DiskTest, DateModes) {
    struct Case {
        int16_t mode;
        uint8_t year_in;
        uint8_t year, month, day, hour;
    } cases[] = {{0, 0, 0, 9, 9, 9}, {1, 0, 26, 1, 1, 12}, {1, 30, 30, 9, 9, 9}, {7, 0, 0, 9, 9, 9}};
    for (const Case& k : cases) {
        make();
        FileDateMode = k.mode;
        ASSERT_EQ(FileOpenWrite(0), 0);
        FlashFileHeader h;
        std::memset(&h, 0, sizeof h);
        h.year = k.year_in;
        h.month = h.day = h.hour = 9;
        ASSERT_EQ(FileClose(0, &h), 0);
        EXPECT_EQ(h.year, k.year) << k.mode;
        EXPECT_EQ(h.month, k.month) << k.mode;
        EXPECT_EQ(h.day, k.day) << k.mode;
        EXPECT_EQ(h.hour, k.hour) << k.mode;
    }
    // Mode 2 takes the clock chip's date and time.
    make();
    // Halted, so that the erase's second does not move it on.
    const uint8_t regs[8] = {0xC5, 0x30, 0x13, 0x24, 0x12, 0x03, 0x14, 0x00};
    for (int i = 0; i < 8; ++i) c->rtc->set_reg(i, regs[i]);
    FileDateMode = 2;
    ASSERT_EQ(FileOpenWrite(0), 0);
    FlashFileHeader h;
    std::memset(&h, 0, sizeof h);
    ASSERT_EQ(FileClose(0, &h), 0);
    EXPECT_EQ(h.year, 2014 - 1980);
    EXPECT_EQ(h.month, 12);
    EXPECT_EQ(h.day, 24);
    EXPECT_EQ(h.hour, 13);
    EXPECT_EQ(h.minute, 30);
    EXPECT_EQ(h.second, 45);
    EXPECT_EQ(c->flash->array(0x80000 + 14), 2014 - 1980);
}

TEST_F(DiskTest, CrcIsXmodemAndItsStackHoldsSixteen) {
    EXPECT_EQ(CrcInitTable(), 0);
    CrcSet(0);
    EXPECT_EQ(CrcGet(), 0);
    CrcUpdateBuffer("123456789", 0);
    EXPECT_EQ(CrcGet(), 0);
    CrcUpdateBuffer("123456789", 9);
    EXPECT_EQ(CrcGet(), 0x31C3);
    std::string s = pattern(3000, 5);
    CrcSet(0);
    for (char ch : s) CrcUpdateByte(uint8_t(ch));
    EXPECT_EQ(CrcGet(), reference_crc(reinterpret_cast<const uint8_t*>(s.data()), s.size()));

    for (int i = 0; i < 16; ++i) {
        CrcSet(uint16_t(i + 100));
        EXPECT_EQ(CrcPush(), 0);
    }
    EXPECT_EQ(CrcPush(), -1);
    for (int i = 15; i >= 0; --i) {
        EXPECT_EQ(CrcPop(), 0);
        EXPECT_EQ(CrcGet(), i + 100);
    }
    EXPECT_EQ(CrcPop(), -1);
}

TEST_F(DiskTest, DeleteAllClearsTheFirstMagicOnly) {
    EXPECT_EQ(DiskDeleteAll(0), -2);
    ASSERT_EQ(put_file(0, "a.txt", "hello"), 0);
    ASSERT_EQ(put_file(0, "b.txt", "world"), 0);
    EXPECT_EQ(DiskDeleteAll(0), 0);
    EXPECT_EQ(c->flash->array(0x80000), 0x00);
    EXPECT_EQ(c->flash->array(0x80001), 0x00);
    EXPECT_EQ(c->flash->array(0x80025), 0xC3);  // the second header is still there
    EXPECT_EQ(DiskFreeSize(0), kFreshA);
    EXPECT_TRUE(GetFileInfoByName(0, "b.txt").is_null());
    EXPECT_EQ(DiskDeleteAll(0), -2);
    EXPECT_EQ(DiskDeleteAll(1), -3);
    // The next file starts at the disk's base again.
    ASSERT_EQ(put_file(0, "c.txt", "again"), 0);
    EXPECT_EQ(c->flash->array(0x80000), 0xC3);
    EXPECT_EQ(c->flash->array(0x80025), 0xFF);
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 32 - 5);
}

TEST_F(DiskTest, LayoutWordPlacesTheDisks) {
    struct Case {
        const char* machine;
        uint16_t word;
        uint16_t base_a, base_b;
        uint32_t free_a, free_b;
    } cases[] = {
        {"", 0x0E1C, 0x8000, 0xC000, 4 * 65536 - 32, 3 * 65536 - 32},  // A 4, B 3
        {"", 0x0ED2, 0x8000, 0xA000, 2 * 65536 - 32, 2 * 65536 - 32},  // A 2, B 2, rest 3
        {"", 0x0E38, 0, 0x8000, 0, kFreshA},                           // A 0, B 7
        {"", 0xFFFF, 0x8000, 0, kFreshA, 0},                           // erased EEPROM
        {"", 0x0000, 0x8000, 0, kFreshA, 0},
        {"", 0x0C1C, 0x8000, 0, kFreshA, 0},                             // total 6 on a 7-segment flash
        {"flash=0xB0", 0x0649, 0xC000, 0xD000, 65536 - 32, 65536 - 32},  // A 1, B 1, rest 1
        {"flash=0xB0", 0x0E1C, 0xC000, 0, 196576, 0},                    // a 512 KB layout
    };
    for (const Case& k : cases) {
        make(k.machine);
        set_layout(k.word);
        EXPECT_EQ(DiskGetBase(0), k.base_a) << std::hex << k.word;
        EXPECT_EQ(DiskGetBase(1), k.base_b) << std::hex << k.word;
        EXPECT_EQ(DiskFreeSize(0), k.free_a) << std::hex << k.word;
        EXPECT_EQ(DiskFreeSize(1), k.free_b) << std::hex << k.word;
    }
    make();
    set_layout(0x0E38);
    EXPECT_EQ(DiskDeleteAll(0), -3);
    EXPECT_EQ(FileOpenWrite(0), -1);
    ASSERT_EQ(put_file(1, "on_b", "bbb"), 0);
    EXPECT_EQ(c->flash->array(0x80000), 0xC3);
}

TEST_F(DiskTest, RecordedSlotBelongsToOneDisk) {
    set_layout(0x0E1C);
    EXPECT_EQ(DiskFreeSize(0), 4 * 65536u - 32);
    EXPECT_EQ(FileOpenWrite(1), -2);
    EXPECT_EQ(FileWrite(1, "x", 1), -3);
    EXPECT_EQ(DiskFreeSize(1), 3 * 65536u - 32);  // records a slot on B
    ASSERT_EQ(FileOpenWrite(1), 0);
    EXPECT_EQ(FileWrite(0, "x", 1), -2);
    EXPECT_EQ(FileWrite(1, "x", 1), 1);
    FlashFileHeader h{};
    EXPECT_EQ(FileClose(0, &h), -2);
    EXPECT_EQ(FileClose(1, &h), 0);
    EXPECT_EQ(FileClose(1, &h), -3);
    EXPECT_EQ(c->flash->array(0xC0000), 0xC3);

    // An open on the other disk is refused and leaves the open file as it was.
    ASSERT_EQ(FileOpenWrite(0), 0);
    ASSERT_EQ(FileWrite(0, "abc", 3), 3);
    EXPECT_EQ(FileOpenWrite(1), -2);
    EXPECT_EQ(FileWrite(0, "de", 2), 2);
    std::strcpy(h.name, "kept");
    EXPECT_EQ(FileClose(0, &h), 0);
    EXPECT_EQ(h.size, 5u);
}

TEST_F(DiskTest, FreeSizeWhileAFileIsOpenKeepsItsRecord) {
    set_layout(0x0E1C);  // A 4, B 3
    ASSERT_EQ(FileOpenWrite(0), 0);
    ASSERT_EQ(FileWrite(0, "0123456789", 10), 10);
    EXPECT_EQ(DiskFreeSize(0), 4 * 65536u - 32 - 10);  // what the open file left
    EXPECT_EQ(DiskFreeSize(1), 3 * 65536u - 32);
    ASSERT_EQ(FileWrite(0, "abc", 3), 3);  // still the open file's disk and place
    FlashFileHeader h{};
    std::strcpy(h.name, "open");
    ASSERT_EQ(FileClose(0, &h), 0);
    EXPECT_EQ(h.size, 13u);
    std::vector<uint8_t> data = flash_bytes(0x80020, 13);
    EXPECT_EQ(std::string(data.begin(), data.end()), "0123456789abc");
    EXPECT_EQ(DiskFreeSize(0), 4 * 65536u - 32 - 13 - 32);
}

TEST_F(DiskTest, FileSpanningSectorsErasesEachSectorAsItEntersIt) {
    // Old contents in the next sectors, as an earlier chain leaves them.
    c->flash->set_array(0x90000, 0x00);
    c->flash->set_array(0x91234, 0x00);
    c->flash->set_array(0xA0010, 0x00);
    std::string data = pattern(70000, 7);
    ASSERT_EQ(FileOpenWrite(0), 0);
    EXPECT_EQ(FileWrite(0, data.data(), 40000), 40000);
    EXPECT_EQ(FileWrite(0, data.data() + 40000, 30000), 30000);
    FlashFileHeader h{};
    std::strcpy(h.name, "big.bin");
    ASSERT_EQ(FileClose(0, &h), 0);
    std::vector<uint8_t> back = flash_bytes(0x80020, data.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }));
    EXPECT_EQ(h.crc, reference_crc(back.data(), back.size()));
    EXPECT_EQ(c->flash->array(0xA0010), 0x00);  // not entered yet: left alone
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 32 - 70000);

    // A header that crosses a 64 KB boundary: the new sector is erased before
    // its first byte, and the data address carries into the next segment.
    make();
    c->flash->set_array(0x90000, 0x00);
    ASSERT_EQ(put_file(0, "fill", pattern(65536 - 32 - 16, 1)), 0);
    ASSERT_EQ(put_file(0, "across", "abc"), 0);
    EXPECT_EQ(c->flash->array(0x8FFF0), 0xC3);
    EXPECT_EQ(PeekWord(0x8FFF, 24), 0x0000);
    EXPECT_EQ(PeekWord(0x8FFF, 26), 0x9001);
    EXPECT_EQ(c->flash->array(0x90010), 'a');
    FarPtr f = GetFileInfoByName(0, "across");
    EXPECT_EQ(f.seg, 0x8FFF);
    EXPECT_EQ(f.off, 0);
}

TEST_F(DiskTest, FullDiskTakesWhatFits) {
    make("flash=0xB0");
    set_layout(0x0649);  // disk A: one segment
    std::string data = pattern(70000, 3);
    ASSERT_EQ(FileOpenWrite(0), 0);
    EXPECT_EQ(FileWrite(0, data.data(), 40000), 40000);
    EXPECT_EQ(FileWrite(0, data.data(), 30000), 65504 - 40000);
    EXPECT_EQ(FileWrite(0, data.data(), 10), 0);
    FlashFileHeader h{};
    ASSERT_EQ(FileClose(0, &h), 0);
    EXPECT_EQ(h.size, 65504u);
    EXPECT_EQ(DiskFreeSize(0), 0u);
    EXPECT_EQ(FileOpenWrite(0), -1);
    EXPECT_EQ(c->flash->array(0xD0000), 0xFF);  // disk B's first byte untouched
}

// --- Faults of the plain algorithm, each with the fixture that showed it ---

TEST_F(DiskTest, FailedProgrammingIsReportedNotCountedAsWritten) {
    // Sector 0 protected: the chip ends program and erase at once, unchanged,
    // and reports no error; the byte read back tells.
    make("flash-protect=0x1");
    ASSERT_EQ(FileOpenWrite(0), 0);
    EXPECT_EQ(FileWrite(0, "abc", 3), kFileFlashError);
    FlashFileHeader h{};
    EXPECT_EQ(FileClose(0, &h), -3);  // the file was dropped
    EXPECT_EQ(DiskFreeSize(0), kFreshA);

    // Header programming that fails is reported by FileClose.
    make();
    ASSERT_EQ(FileOpenWrite(0), 0);
    ASSERT_EQ(FileWrite(0, "abc", 3), 3);
    c->flash->set_protect_mask(0x1);
    EXPECT_EQ(FileClose(0, &h), kFileFlashError);
}

TEST_F(DiskTest, FileLeftOpenDoesNotSpoilTheNextFile) {
    ASSERT_EQ(put_file(0, "first", "0123456789"), 0);
    ASSERT_EQ(FileOpenWrite(0), 0);
    std::string lost(500, '\0');  // zero bytes: nothing can be programmed over them
    ASSERT_EQ(FileWrite(0, lost.data(), uint16_t(lost.size())), 500);
    DiskResetModuleData();  // the program ended without FileClose

    std::string data = pattern(800, 9);
    ASSERT_EQ(put_file(0, "second", data), 0);
    FarPtr h = GetFileInfoByName(0, "second");
    ASSERT_FALSE(h.is_null());
    std::vector<uint8_t> back(data.size());
    FarPtr d = MK_FP(PeekWord(h.seg, h.off + 26), PeekWord(h.seg, h.off + 24));
    for (size_t i = 0; i < back.size(); ++i) back[i] = hal_peekb(FarPtrAdd(d, uint32_t(i)));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }));
    EXPECT_EQ(PeekWord(h.seg, h.off + 28), reference_crc(back.data(), back.size()));
    // The abandoned bytes became a deleted file between the two.
    EXPECT_EQ(c->flash->array(0x8002A), 0xC3);
    EXPECT_EQ(PeekWord(0x8002, 0x000A + 30), kFileDeleted);
    EXPECT_EQ(PeekDword(0x8002, 0x000A + 20), 500u);
    EXPECT_FALSE(GetFileInfoByName(0, "first").is_null());
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 42 - 532 - 832);

    // Opening again while a file is open drops the open one the same way.
    ASSERT_EQ(FileOpenWrite(0), 0);
    ASSERT_EQ(FileWrite(0, lost.data(), 100), 100);
    ASSERT_EQ(put_file(0, "third", "ok"), 0);
    FarPtr t = GetFileInfoByName(0, "third");
    ASSERT_FALSE(t.is_null());
    EXPECT_EQ(PeekByte(PeekWord(t.seg, t.off + 26), PeekWord(t.seg, t.off + 24)), 'o');
}

TEST_F(DiskTest, ForeignBytesAtTheFreeSlotAreReportedAndLeftAlone) {
    ASSERT_EQ(put_file(0, "a", "x"), 0);      // the chain goes on at 8002:0001
    c->flash->set_array(0x80021 + 14, 0x12);  // not a header, not data of an open file
    uint32_t room = DiskFreeSize(0);
    EXPECT_EQ(FileOpenWrite(0), kFileFlashError);
    EXPECT_EQ(c->flash->array(0x80021), 0xFF);  // no half header in the chain
    EXPECT_EQ(DiskFreeSize(0), room);
    EXPECT_FALSE(GetFileInfoByName(0, "a").is_null());
    EXPECT_EQ(DiskDeleteAll(0), 0);  // the way out
    ASSERT_EQ(put_file(0, "b", "y"), 0);
}

TEST_F(DiskTest, DeletedFilesStayDeletedWhenANewFileEndsOnASectorBoundary) {
    // An older chain went on into the second sector.
    plant_header(*c->flash, 0x90000, "ghost", 10);
    ASSERT_EQ(put_file(0, "first", "x"), 0);
    ASSERT_EQ(DiskDeleteAll(0), 0);
    ASSERT_EQ(put_file(0, "edge", pattern(65536 - 32, 2)), 0);  // ends at 9000:0000
    EXPECT_TRUE(GetFileInfoByName(0, "ghost").is_null());
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 65536);
    ASSERT_EQ(put_file(0, "next", "n"), 0);
    EXPECT_EQ(c->flash->array(0x90000), 0xC3);
    EXPECT_FALSE(GetFileInfoByName(0, "next").is_null());

    // The same boundary reached by a file left open: the deleted file that
    // wraps its bytes up ends there.
    make();
    plant_header(*c->flash, 0x90000, "ghost", 10);
    ASSERT_EQ(put_file(0, "first", "x"), 0);
    ASSERT_EQ(DiskDeleteAll(0), 0);
    ASSERT_EQ(put_file(0, "a", "x"), 0);  // the chain goes on at 8002:0001
    ASSERT_EQ(FileOpenWrite(0), 0);
    std::string lost(0x90000 - 0x80021 - 32, '\0');
    ASSERT_EQ(FileWrite(0, lost.data(), uint16_t(lost.size())), int32_t(lost.size()));
    DiskResetModuleData();  // the program ended without FileClose
    ASSERT_EQ(put_file(0, "next", "n"), 0);
    EXPECT_TRUE(GetFileInfoByName(0, "ghost").is_null());
    EXPECT_EQ(PeekWord(0x8002, 0x0001 + 30), kFileDeleted);
    EXPECT_EQ(c->flash->array(0x90000), 0xC3);
    EXPECT_EQ(PeekWord(0x9000, 26), 0x9002);  // "next" took the erased sector's first slot
    EXPECT_FALSE(GetFileInfoByName(0, "next").is_null());
}

TEST_F(DiskTest, SectorBehindTheChainThatCannotBeClearedFailsTheClose) {
    // A protected sector ends its erase at once, unchanged and with no error
    // bit; the old header at its start must not become the chain's next file.
    make("flash-protect=0x2");
    plant_header(*c->flash, 0x90000, "ghost", 10);
    ASSERT_EQ(FileOpenWrite(0), 0);
    std::string data = pattern(65536 - 32, 3);  // ends at 9000:0000
    ASSERT_EQ(FileWrite(0, data.data(), uint16_t(data.size())), int32_t(data.size()));
    FlashFileHeader h{};
    std::strcpy(h.name, "edge");
    EXPECT_EQ(FileClose(0, &h), kFileFlashError);
    EXPECT_EQ(c->flash->array(0x80000), 0xFF);  // no header leads into the old one
    EXPECT_TRUE(GetFileInfoByName(0, "ghost").is_null());
}

TEST_F(DiskTest, CorruptSizeEndsTheWalk) {
    // Power lost while closing: the magic went in, the size did not.
    for (uint32_t size : {0xFFFFFFFFu, 0x10000000u, 0x00100000u, 0x00070000u, 458720u - 31}) {
        make();
        plant_header(*c->flash, 0x80000, "torn", size);
        EXPECT_EQ(DiskFreeSize(0), 0u) << std::hex << size;
        EXPECT_TRUE(GetFileInfoByName(0, "nothing").is_null()) << size;
        EXPECT_EQ(FileOpenWrite(0), -1) << size;
        EXPECT_EQ(DiskDeleteAll(0), 0) << size;
        EXPECT_EQ(DiskFreeSize(0), kFreshA) << size;
    }
    // A size that fills the disk exactly is still a file.
    make();
    plant_header(*c->flash, 0x80000, "full", kFreshA);
    EXPECT_EQ(DiskFreeSize(0), 0u);
    EXPECT_FALSE(GetFileInfoByName(0, "full").is_null());
}

TEST_F(DiskTest, FarPtrAddNormalises) {
    struct Case {
        FarPtr p;
        uint32_t n;
        FarPtr want;
    } cases[] = {
        {MK_FP(0x8000, 0), 32, MK_FP(0x8002, 0)},
        {MK_FP(0x8002, 9), 39, MK_FP(0x8005, 0)},
        {MK_FP(0x8FFF, 0), 0x10020, MK_FP(0xA001, 0)},
        {MK_FP(0x8FFF, 0xF), 0x13, MK_FP(0x9001, 2)},
        {MK_FP(0x8000, 0xF), 0xFFFFFFFF, MK_FP(0xFFFF, 0xF)},  // past the address space
    };
    for (const Case& k : cases) {
        FarPtr r = FarPtrAdd(k.p, k.n);
        EXPECT_EQ(r.seg, k.want.seg) << k.n;
        EXPECT_EQ(r.off, k.want.off) << k.n;
    }
}

TEST_F(DiskTest, WithoutHeapForTheTableTheCrcIsStillRight) {
    make("free=0");
    EXPECT_EQ(CrcInitTable(), -1);
    std::string data = pattern(300, 4);
    ASSERT_EQ(put_file(0, "noheap", data), 0);
    EXPECT_EQ(PeekWord(0x8000, 28), reference_crc(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}
