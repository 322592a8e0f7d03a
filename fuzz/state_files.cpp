// The state files' loaders on any file: the first byte picks the chip (the
// NAND board's, the clock chip's, the controller's EEPROM), the rest is the
// file. It goes through the state-file opening a read-only disk command uses
// (size and content checks, a private copy); a NAND image that is taken is
// then read back by the chip model, which must find its pages inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "sim/chips/ds1302.h"
#include "sim/chips/nand_flash.h"
#include "sim/host/setup_error.h"
#include "sim/host/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x10000) return 0;
    sim::Controller& c = fuzz::controller();
    static const std::string path = c.state_dir + "/fuzz.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    fuzz::require(f != nullptr, "the fuzz file can be written");
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    static const sim::NandChipConfig nand = sim::NandChipConfig::for_device(0xE3);
    sim::StateFileSpec spec;
    spec.path = path;
    switch (data[0] % 3) {
        case 0:
            spec.what = "the NAND board's chip";
            spec.size = sim::NandFlash::image_size(nand);
            spec.min_size = sim::NandFlash::kImageLeast;
            spec.fresh = [](uint8_t* image) { sim::NandFlash::fresh(nand, image); };
            spec.check = [](const uint8_t* image, size_t n) { return sim::NandFlash::check(nand, image, n); };
            break;
        case 1:
            spec.what = "the clock chip and its RAM";
            spec.size = sim::Ds1302::kImageSize;
            spec.fresh = sim::Ds1302::fresh;
            spec.check = sim::Ds1302::check;
            break;
        default:
            spec.what = "the controller's EEPROM";
            spec.size = 2048;
            spec.fresh = [](uint8_t* cells) { std::memset(cells, 0xFF, 2048); };
            break;
    }
    try {
        sim::StateFile file(spec, sim::StateAccess::ReadOnly);
        fuzz::require(file.size() == spec.size, "a file taken has the chip's size");
        if (data[0] % 3 == 0) {
            sim::NandFlash chip(c.m(), nand, file.data());
            for (uint32_t b : {0u, 1u, nand.blocks / 2, nand.blocks - 1}) {
                chip.page(b, 0);
                chip.page(b, nand.pages_per_block - 1);
                chip.is_bad(b);
            }
        }
    } catch (const sim::SetupError& e) {
        fuzz::require(e.status == sim::kStatusStateFile, "a refused state file ends with its own status");
    }
    unlink(path.c_str());
    return 0;
}
