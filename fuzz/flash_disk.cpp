// The flash-disk chain walk, the free slot and the writer on any disk image.
// Disk A has two 64 KB sectors here; a first file fills it up to 4 KB before
// the end of the first sector, where the input lies, across the boundary, so
// that the disk's scans stay short. Then a file is written and closed: it must
// be found with its bytes afterwards, and every file found before must be
// unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "lib/storage/config.h"
#include "lib/storage/filesys.h"
#include "lib/storage/flash.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/jedec_flash.h"

namespace {
constexpr uint32_t kDisk = 0x80000, kDiskBytes = 0x20000, kInput = 0x8F000;

struct Live {
    FarPtr at;
    std::vector<uint8_t> bytes;  // header and data
};

// The live files as the kit's own walk sees them.
std::vector<Live> live_files() {
    std::vector<Live> files;
    uint16_t end = DiskEndSeg(0);
    FarPtr p = MK_FP(DiskGetBase(0), 0);
    while (p.seg < end && hal_peekw(p) == kFileMagic) {
        FarPtr next;
        if (!DiskChainNext(p, end, &next)) break;
        if (hal_peekw(p + kHeaderStatusAt) != kFileDeleted) {
            Live f{p, {}};
            uint32_t n = kHeaderBytes + hal_peekd(p + kHeaderSizeAt);
            if (n > 0x1000) n = 0x1000;  // the first file's padding is not looked at
            for (uint32_t i = 0; i < n; ++i) f.bytes.push_back(hal_peekb(FarPtrAdd(p, i)));
            files.push_back(f);
        }
        p = next;
    }
    return files;
}
// The image for one input. The first file's data stay erased from the first
// input on: nothing is written before the free slot, which lies behind them.
void lay_image(sim::JedecFlash& flash, const uint8_t* data, size_t size) {
    static bool erased = false;
    for (uint32_t i = erased ? kInput - kDisk : 0; i < kDiskBytes; ++i) flash.set_array(kDisk + i, 0xFF);
    erased = true;
    FlashFileHeader pad;
    std::memset(&pad, 0, sizeof pad);
    pad.magic = kFileMagic;
    std::memcpy(pad.name, "pad", 3);
    pad.size = kInput - kDisk - kHeaderBytes;
    pad.data_segment = uint16_t((kDisk + kHeaderBytes) >> 4);
    pad.crc = 0xEF2A;  // of the erased bytes it holds
    pad.status = 0xFFFF;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&pad);
    for (uint32_t i = 0; i < kHeaderBytes; ++i) flash.set_array(kDisk + i, raw[i]);
    for (size_t i = 0; i < size; ++i) flash.set_array(kInput + uint32_t(i), data[i]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Controller& c = fuzz::controller();
    sim::JedecFlash& flash = *c.flash;
    static bool once = [&] {
        c.eeprom->set_byte(7 * 256 + 254, 0x42);  // disk A: 2 segments, the rest unused
        c.eeprom->set_byte(7 * 256 + 255, 0x0F);
        flash.set_erase_time(2 * sim::kMs);
        return true;
    }();
    (void)once;
    if (size > 0x8000) return 0;
    lay_image(flash, data, size);
    flash.hardware_reset();
    c.m().set_iflag(true);
    FlashResetModuleData();
    DiskResetModuleData();

    uint32_t room = DiskFreeSize(0);
    fuzz::require(room <= kDiskBytes - kHeaderBytes, "the free room lies inside the disk");
    DiskInspectSlot(0);
    GetFileInfoByName(0, "config_2.ini");
    std::vector<Live> before = live_files();

    const char text[] = "written by the fuzz target";
    int16_t r = FileOpenWrite(0);
    bool written = false;
    if (r == 0) {
        int32_t n = FileWrite(0, text, sizeof text);
        FlashFileHeader h;
        std::memset(&h, 0, sizeof h);
        std::memcpy(h.name, "fz", 2);
        h.month = h.day = 1;
        if (n == int32_t(sizeof text)) written = FileClose(0, &h) == 0;
    }
    if (written) {
        FarPtr f = GetFileInfoByName(0, "fz");
        fuzz::require(!f.is_null(), "a closed file is found");
        fuzz::require(hal_peekd(f + kHeaderSizeAt) == sizeof text, "a closed file has its size");
        FarPtr d = FarPtrAdd(f, kHeaderBytes);
        for (uint32_t i = 0; i < sizeof text; ++i)
            fuzz::require(hal_peekb(FarPtrAdd(d, i)) == uint8_t(text[i]), "a closed file has its bytes");
    }
    for (const Live& f : before)
        for (uint32_t i = 0; i < f.bytes.size(); ++i)
            fuzz::require(hal_peekb(FarPtrAdd(f.at, i)) == f.bytes[i], "writing a file changes no other file");
    DiskFreeSize(0);
    return 0;
}
