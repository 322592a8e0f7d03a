// The flash-disk file system on the simulated flash and EEPROM.
#include "lib/storage/filesys.h"

#include "lib/core/errors.h"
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
    h.data_offset = uint16_t((linear + 32) & 15);
    h.data_segment = uint16_t((linear + 32) >> 4);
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

TEST_F(DiskTest, FileThatFillsDiskAToItsLastByteLeavesTheFirstFileOfDiskB) {
    // Disk B's base is where disk A ends: the sector there is not A's to erase.
    make("flash=0xB0");
    set_layout(0x0649);  // disk A 0xC000, disk B 0xD000: one segment each
    ASSERT_EQ(put_file(1, "on_b", "bbb"), 0);
    ASSERT_EQ(put_file(0, "fills_a", pattern(65504, 5)), 0);
    EXPECT_EQ(DiskFreeSize(0), 0u);
    EXPECT_EQ(c->flash->array(0xD0000), 0xC3);
    FarPtr b = GetFileInfoByName(1, "on_b");
    ASSERT_FALSE(b.is_null());
    EXPECT_EQ(PeekByte(PeekWord(b.seg, b.off + 26), PeekWord(b.seg, b.off + 24)), 'b');
    EXPECT_EQ(DiskFreeSize(1), 65536u - 32 - 35);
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

TEST_F(DiskTest, ForeignBytesAtTheFreeSlotAreWrappedWhereAHeaderFitsAndLeftAloneWhereNot) {
    // A date byte: a deleted header goes over it, and the next file follows.
    ASSERT_EQ(put_file(0, "a", "x"), 0);      // the chain goes on at 8002:0001
    c->flash->set_array(0x80021 + 14, 0x12);  // not a header, not data of an open file
    EXPECT_EQ(DiskInspectSlot(0).state, kSlotLeftover);
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 33 - 32);
    ASSERT_EQ(put_file(0, "b", "y"), 0);
    EXPECT_EQ(PeekWord(0x8002, 0x0001 + 30), kFileDeleted);
    EXPECT_EQ(PeekDword(0x8002, 0x0001 + 20), 0u);
    EXPECT_FALSE(GetFileInfoByName(0, "a").is_null());
    EXPECT_FALSE(GetFileInfoByName(0, "b").is_null());

    // The status word: no header can mark those bytes deleted.
    make();
    ASSERT_EQ(put_file(0, "a", "x"), 0);
    c->flash->set_array(0x80021 + 30, 0x12);
    uint32_t room = DiskFreeSize(0);
    EXPECT_EQ(DiskInspectSlot(0).state, kSlotBlocked);
    EXPECT_EQ(FileOpenWrite(0), kFileFlashError);
    EXPECT_EQ(c->flash->array(0x80021), 0xFF);  // no half header in the chain
    EXPECT_EQ(DiskFreeSize(0), room);
    EXPECT_FALSE(GetFileInfoByName(0, "a").is_null());
    EXPECT_EQ(DiskDeleteAll(0), 0);  // the way out
    ASSERT_EQ(put_file(0, "b", "y"), 0);
}

TEST_F(DiskTest, OpenFailsWhenTheSlotBehindWrappedLeftoversDoesNotStayErased) {
    ASSERT_EQ(put_file(0, "a", "x"), 0);      // the chain goes on at 8002:0001
    c->flash->set_array(0x80021 + 40, 0x12);  // bytes of a file the power cut short
    ASSERT_EQ(DiskInspectSlot(0).state, kSlotLeftover);
    // The deleted file over them ends at 0x8004A. While its magic goes in, a
    // cell behind it loses its erased state.
    m().trace_mem = true;
    m().on_access = [&](const sim::TraceEntry& e) {
        m().trace.clear();
        if (e.kind == 'w' && e.addr == 0x80021 + kHeaderMagicAt + 1) c->flash->set_array(0x8004A + 40, 0x00);
    };
    EXPECT_EQ(FileOpenWrite(0), kFileFlashError);
    m().trace_mem = false;
    m().on_access = nullptr;
    EXPECT_EQ(FileWrite(0, "y", 1), kErrNotOpen) << "no file is open over the stray byte";
    EXPECT_EQ(PeekWord(0x8002, 0x0001 + 30), kFileDeleted);
    EXPECT_EQ(PeekDword(0x8002, 0x0001 + 20), 9u);
    EXPECT_EQ(c->flash->array(0x8004A), 0xFF) << "no header behind the deleted file";
    EXPECT_FALSE(GetFileInfoByName(0, "a").is_null());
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

TEST_F(DiskTest, HeaderWithoutItsSizeCostsOnlyItsOwnFile) {
    // Power lost while closing, on a disk written before the magic word went
    // in last: the magic is there, the size (1692, 0x69C) not yet, or only its
    // first bytes, the last of them perhaps with only some of its bits.
    const std::string data = pattern(1692, 6);
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFF9Cu, 0xFFFFFFBCu, 0xFFFF069Cu, 0xFFFF0E9Cu, 0xFF00069Cu}) {
        make();
        ASSERT_EQ(put_file(0, "keep", "kept"), 0);
        const uint32_t slot = 0x80000 + 32 + 4;
        for (size_t i = 0; i < data.size(); ++i) c->flash->set_array(slot + 32 + uint32_t(i), uint8_t(data[i]));
        plant_header(*c->flash, slot, "torn", size);
        EXPECT_EQ(DiskFreeSize(0), kFreshA - 36 - 32 - 1692) << std::hex << size;
        EXPECT_TRUE(GetFileInfoByName(0, "torn").is_null()) << size;
        ASSERT_EQ(put_file(0, "next", "n"), 0) << size;
        EXPECT_EQ(PeekWord(0x8002, 0x0004 + 30), kFileDeleted) << size;
        EXPECT_EQ(PeekDword(0x8002, 0x0004 + 20), 1692u) << size;
        EXPECT_FALSE(GetFileInfoByName(0, "keep").is_null()) << size;
        EXPECT_FALSE(GetFileInfoByName(0, "next").is_null()) << size;
        EXPECT_EQ(DiskFreeSize(0), kFreshA - 36 - 32 - 1692 - 33) << size;
    }
    // The first header of the disk: the open erases its sector anyway.
    make();
    plant_header(*c->flash, 0x80000, "torn", 0xFFFFFFFF);
    EXPECT_EQ(DiskFreeSize(0), kFreshA);
    EXPECT_TRUE(GetFileInfoByName(0, "torn").is_null());
    ASSERT_EQ(put_file(0, "next", "n"), 0);
    EXPECT_EQ(DiskFreeSize(0), kFreshA - 33);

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

// --- Power cuts while a file is written and closed ---

namespace {
struct PowerCut {};

// The sanitizer build runs about ten times slower: its sample is sparser.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSparser = 8;
#else
constexpr uint64_t kSparser = 1;
#endif

// The flash as a power cut left it, on a controller started again.
struct Snapshot {
    std::vector<uint8_t> bytes;
};
}  // namespace

class PowerCutTest : public StorageTest {
protected:
    // The sectors a case writes in (from the disk's start); the others stay erased.
    uint32_t span = 0x30000;

    Snapshot snapshot() {
        Snapshot s;
        s.bytes = flash_bytes(0x80000, span);
        return s;
    }
    // The controller started on a flash that holds s. A new machine now and
    // then: each start leaves the CRC table of the one before in the heap.
    void restart(const Snapshot& s) {
        if (starts++ % 64 == 0) make();
        power_on();
        c->flash->set_erase_time(2 * sim::kMs);  // what an erase takes does not matter here
        for (uint32_t i = 0; i < s.bytes.size(); ++i)
            if (c->flash->array(0x80000 + i) != s.bytes[i]) c->flash->set_array(0x80000 + i, s.bytes[i]);
    }
    int starts = 0;

    // The controller starts again on the flash as the cut left it.
    void power_on() {
        c->flash->hardware_reset();
        m().set_iflag(true);
        FlashResetModuleData();
        DiskResetModuleData();
    }

    // Runs write() with the power cut when n flash operations (programs and
    // erases) are done: the next one does not happen, or, with half, a byte
    // program takes only the high half of its bits. False when write() ended
    // first.
    bool cut_after(uint64_t n, bool half, const std::function<void()>& write) {
        sim::JedecFlash& f = *c->flash;
        const uint64_t start = f.programs() + f.erases();
        bool data_next = false;
        m().trace_mem = true;
        m().on_access = [&](const sim::TraceEntry& e) {
            m().trace.clear();
            if (e.kind != 'w' || e.addr < f.base()) return;
            if (f.programs() + f.erases() - start == n) {
                if (!half || e.value == 0x30) throw PowerCut{};
                if (data_next) {
                    f.set_array(e.addr, uint8_t(f.array(e.addr) & (e.value | 0x0F)));
                    throw PowerCut{};
                }
            }
            data_next = (e.addr & 0x7FFF) == 0x5555 && e.value == 0xA0;
        };
        bool cut = false;
        try {
            write();
        } catch (const PowerCut&) {
            cut = true;
        }
        m().on_access = nullptr;
        m().trace_mem = false;
        return cut;
    }

    std::string file_text(const char* name) {
        FarPtr h = GetFileInfoByName(0, name);
        if (h.is_null()) return "<none>";
        uint32_t size = PeekDword(h.seg, h.off + kHeaderSizeAt);
        FarPtr d = MK_FP(PeekWord(h.seg, h.off + kHeaderDataSegmentAt), PeekWord(h.seg, h.off + kHeaderDataOffsetAt));
        std::string s(size, '\0');
        for (uint32_t i = 0; i < size; ++i) s[i] = char(hal_peekb(FarPtrAdd(d, i)));
        if (PeekWord(h.seg, h.off + kHeaderCrcAt) != reference_crc(reinterpret_cast<const uint8_t*>(s.data()), size))
            return "<bad crc>";
        return s;
    }

    // Cuts the power at every flash operation of writing `data` as "new" in
    // pieces of `piece` bytes and closing it (at every step-th one inside the
    // data, every one near its ends), and checks after each cut that the
    // files before it are whole, no deleted file came back, the disk lost at
    // most the new file's room, and the next file goes on.
    void cut_everywhere(const std::vector<std::pair<const char*, std::string>>& before, const std::string& data,
                        uint16_t piece, uint64_t step) {
        const Snapshot start = snapshot();
        // The operations around the entry into each further sector (its erase).
        const uint32_t first = uint32_t(DiskInspectSlot(0).slot.seg) * 16 + DiskInspectSlot(0).slot.off + 32;
        auto near_sector_start = [&](uint64_t n) {
            uint32_t into = uint32_t((first + n) & 0xFFFF);
            return into < 8 || into > 0xFFF8;
        };
        const uint32_t room = DiskFreeSize(0);
        auto write = [&] {
            ASSERT_EQ(FileOpenWrite(0), 0);
            for (size_t at = 0; at < data.size(); at += piece) {
                uint16_t n = uint16_t(std::min<size_t>(piece, data.size() - at));
                ASSERT_EQ(FileWrite(0, data.data() + at, n), n);
            }
            FlashFileHeader h{};
            std::strcpy(h.name, "new");
            ASSERT_EQ(FileClose(0, &h), 0);
        };
        int cuts = 0;
        for (uint64_t n = 0;; ++n) {
            bool ends = n <= 40 / kSparser || n + 80 / kSparser >= data.size();  // and all of the close
            if (!ends && n % (step * kSparser) && !near_sector_start(n)) continue;
            bool cut = false;
            for (bool half : {false, true}) {
                restart(start);
                cut = cut_after(n, half, write);
                power_on();
                const std::string at = "cut after " + std::to_string(n) + (half ? " and a half" : "");
                for (const auto& [name, text] : before) ASSERT_EQ(file_text(name), text) << at << ", " << name;
                ASSERT_TRUE(GetFileInfoByName(0, "ghost").is_null()) << at;
                std::string got = file_text("new");
                ASSERT_TRUE(got == "<none>" || got == data) << at;
                ASSERT_TRUE(cut || got == data) << at;  // a cut behind the last byte leaves the file whole
                ASSERT_GE(uint64_t(DiskFreeSize(0)) + 32 + data.size(), room) << at;
                ASSERT_EQ(put_file(0, "after", "after"), 0) << at;
                ASSERT_EQ(file_text("after"), "after") << at;
                for (const auto& [name, text] : before) ASSERT_EQ(file_text(name), text) << at << ", " << name;
                ASSERT_TRUE(GetFileInfoByName(0, "ghost").is_null()) << at;
                ++cuts;
            }
            if (!cut) break;
        }
        std::printf("[ cuts     ] %d\n", cuts);
    }
};

// Each case fills the disk up to just before its first sector's end, so that
// the file cut short lies where sectors meet.
TEST_F(PowerCutTest, CutInsideAWriteOrACloseCostsAtMostTheFileBeingWritten) {
    const std::string one = pattern(0xF800 - 32, 1), two = pattern(100, 2);
    ASSERT_EQ(put_file(0, "one", one), 0);
    ASSERT_EQ(put_file(0, "two", two), 0);
    cut_everywhere({{"one", one}, {"two", two}}, pattern(1692, 3), 17, 7);
}

TEST_F(PowerCutTest, CutWhereTheHeaderCrossesIntoASectorWithOldFiles) {
    // Old headers at the next sectors' starts, from a chain deleted earlier.
    plant_header(*c->flash, 0x90000, "ghost", 10);
    plant_header(*c->flash, 0xA0000, "ghost", 10);
    const std::string one = pattern(0xFFF0 - 32, 1);
    ASSERT_EQ(put_file(0, "one", one), 0);  // the free slot: 8FFF:0000
    cut_everywhere({{"one", one}}, pattern(300, 2), 100, 2);
}

TEST_F(PowerCutTest, CutWhereTheDataCrossIntoASectorWithOldFiles) {
    plant_header(*c->flash, 0x90000, "ghost", 10);
    const std::string one = pattern(0xFF00 - 32, 1);
    ASSERT_EQ(put_file(0, "one", one), 0);
    cut_everywhere({{"one", one}}, pattern(600, 3), 256, 3);
}

TEST_F(PowerCutTest, CutWhereTheFileEndsOnASectorBoundaryBeforeAnOldHeader) {
    plant_header(*c->flash, 0x90000, "ghost", 10);
    const std::string one = pattern(0xFF00 - 32, 1);
    ASSERT_EQ(put_file(0, "one", one), 0);
    cut_everywhere({{"one", one}}, pattern(0x100 - 32, 4), 50, 2);
}
