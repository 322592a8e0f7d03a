// The configuration-file lookup on any file text: the input is the data of
// "config_2.ini" on disk A; its first byte also picks the n of FindCharInFile.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_rig.h"
#include "lib/storage/config.h"
#include "lib/storage/filesys.h"
#include "lib/storage/flash.h"
#include "sim/chips/jedec_flash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Controller& c = fuzz::controller();
    sim::JedecFlash& flash = *c.flash;
    if (size > 0x4000) return 0;
    static size_t last = 0;  // bytes the previous input left behind its header
    for (size_t i = 0; i < last; ++i) flash.set_array(0x80000 + uint32_t(i), 0xFF);
    FlashFileHeader h;
    std::memset(&h, 0, sizeof h);
    h.magic = kFileMagic;
    std::memcpy(h.name, "config_2.ini", 12);
    h.size = uint32_t(size);
    h.data_offset = 0;
    h.data_segment = 0x8002;
    h.status = 0xFFFF;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&h);
    for (uint32_t i = 0; i < kHeaderBytes; ++i) flash.set_array(0x80000 + i, raw[i]);
    for (size_t i = 0; i < size; ++i) flash.set_array(0x80000 + kHeaderBytes + uint32_t(i), data[i]);
    last = kHeaderBytes + size;
    FlashResetModuleData();
    DiskResetModuleData();

    FarPtr f = GetFileInfoByName(0, "config_2.ini");
    fuzz::require(!f.is_null(), "the file is found");
    GetIniLong(f, "Baudrate", 9600);
    GetIniFloat(f, "pi", 1.23f);
    char value[64];
    std::memset(value, 0x55, sizeof value);
    int16_t n = GetIniString(f, "ID", value, "Error");
    fuzz::require(n >= 0 && n <= 19 && value[n] == 0, "a value word is at most 19 characters and ends");
    GetIniString(f, "Hex_Value", value, "FFFF");
    // A key from the input itself, so that keys that are there are found too.
    char key[24] = {};
    for (size_t i = 0; i < size && i < 20 && data[i] > ' ' && data[i] != '=' && data[i] != '*'; ++i)
        key[i] = char(data[i]);
    GetIniLong(f, key, 0);
    GetIniString(f, key, value, "");
    uint32_t at = FindCharInFile(f, '*', 0, size ? uint16_t(data[0] % 8 + 1) : 1);
    fuzz::require(at <= size, "a position lies inside the file");
    return 0;
}
