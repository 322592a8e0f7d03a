/*
 * Puts a NAND chip behind three I/O ports and builds that board from the machine description. The
 * control port latches the CLE and ALE levels that later data writes carry to the chip, so
 * software sets the latch before it writes a command or address byte. Data cycles reach the chip
 * only while it is selected, whereas the control and protect ports respond regardless. The attach
 * function chooses chip and placement, then opens the state file whose memory the chip works on.
 */
#include "sim/boards/nand_board.h"

#include <cstdio>
#include <cstdlib>

#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/host/state_file.h"
#include "sim/processor/pio.h"

namespace sim {

// The version matters only for types 0x25 and 0x28: from 0x0201 on, the address alone selects the
// chip, and before that PIO20 does. For 0x25 the base differs as well. Any other type byte falls
// back to base 0 and PIO9.
NandPlacement nand_placement(uint8_t type_byte, uint16_t version) {
    switch (type_byte) {
        case 0x60:
            return {0x0200, 24};
        case 0x25:
            return version >= 0x0201 ? NandPlacement{0x0500, -1} : NandPlacement{0x0608, 20};
        case 0x28:
            return version >= 0x0201 ? NandPlacement{0x0610, -1} : NandPlacement{0x0610, 20};
        case 0x53:
            return {0x0100, 20};
        default:
            return {0x0000, 9};
    }
}

NandBoard::NandBoard(Machine& m, Pio& pio, const NandChipConfig& chip, NandPlacement where, uint8_t* image)
    : pio_(pio), chip_(image ? std::make_unique<NandFlash>(m, chip, image) : nullptr), where_(where) {
    // The end of the range is inclusive, so this maps exactly three ports.
    m.map_io(where.base, uint16_t(where.base + 2), this);
    m.on_reset([this] { reset(); });
}

// After a reset the chip refuses changes until bit 0 of the protect port is set again. The count
// of unselected cycles is kept.
void NandBoard::reset() {
    latch_ = 0;
    protect_ = 0;
    if (chip_) chip_->set_write_enable(false);
}

bool NandBoard::selected() const { return where_.ce_pin < 0 || !pio_.level(where_.ce_pin); }

uint16_t NandBoard::io_read(uint16_t port, bool) {
    switch (port - where_.base) {
        case 0:
            // The chip sees nothing of an unselected cycle; it is only counted, and the read gives
            // 0xFF.
            if (!selected()) {
                ++unselected_;
                return 0xFF;
            }
            return chip_ ? chip_->read() : 0xFF;
        case 1:
            // An empty socket reads as ready, so a program that polls for ready does not hang.
            return !chip_ || chip_->ready() ? 1 : 0;
        default:
            return 0xFF;  // the protect latch is write-only
    }
}

void NandBoard::io_write(uint16_t port, uint16_t value, bool) {
    uint8_t v = uint8_t(value);
    switch (port - where_.base) {
        case 0:
            if (!selected()) {
                ++unselected_;
                return;
            }
            if (chip_) chip_->write(latch_ & 1, latch_ & 2, v);
            break;
        case 1:
            latch_ = v & 3;  // bit 0 CLE, bit 1 ALE
            break;
        case 2:
            protect_ = v;
            if (chip_) chip_->set_write_enable(v & 1);  // WP# follows bit 0
            break;
    }
}

namespace {
std::vector<uint32_t> parse_bad_list(const std::string& v) {
    std::vector<uint32_t> out;
    if (v == "none") return out;
    size_t i = 0;
    // With <= the empty item after a trailing slash is visited too: for "12/", i becomes 3, equal
    // to the size. The validator walks the list the same way, so the two loops must stay alike.
    while (i <= v.size()) {
        size_t j = v.find('/', i);
        if (j == std::string::npos) j = v.size();
        int64_t n = 0;
        parse_number(v.substr(i, j - i), &n);
        out.push_back(uint32_t(n));
        i = j + 1;
    }
    return out;
}
}  // namespace

bool valid_nand_bad_list(const std::string& v) {
    if (v == "none") return true;
    size_t i = 0;
    while (i <= v.size()) {
        size_t j = v.find('/', i);
        if (j == std::string::npos) j = v.size();
        std::string item = v.substr(i, j - i);
        int64_t n;
        // The list is accepted only if each item parses and lies in 0 to 8191; one bad item
        // rejects it whole.
        if (!parse_number(item, &n) || n < 0 || n > 8191) return false;
        i = j + 1;
    }
    return true;
}

void attach_nand_board(Controller& c, uint8_t default_device) {
    Machine& m = c.m();
    NandChipConfig cfg = NandChipConfig::for_device(uint8_t(c.desc.get_int("nand-chip", default_device)));
    // Without the key, the list that for_device set up stays in force.
    if (c.desc.has("nand-bad")) cfg.factory_bad = parse_bad_list(c.desc.get("nand-bad"));
    NandPlacement where = nand_placement(c.os->config().type_byte, c.os->config().version);
    // An empty socket (device code 0) has nothing to keep: no state file.
    uint8_t* image = nullptr;
    if (cfg.device != 0) {
        char name[32];
        // The device code is part of the name, so swapping chips leaves the other chip's contents
        // alone: code 0x76 uses nand-76.bin.
        std::snprintf(name, sizeof name, "/nand-%02x.bin", cfg.device);
        StateFileSpec spec;
        spec.path = c.state_dir + name;
        spec.what = "the NAND board's chip";
        spec.size = NandFlash::image_size(cfg);
        spec.min_size = NandFlash::kImageLeast;
        // cfg is captured by value, so the callback does not depend on this function's local.
        spec.fresh = [cfg](uint8_t* image) { NandFlash::fresh(cfg, image); };
        spec.fresh_size = NandFlash::fresh_size(cfg);
        spec.check = [cfg](const uint8_t* image, size_t size) { return NandFlash::check(cfg, image, size); };
        image = m.own(std::make_unique<StateFile>(spec, c.state_access)).data();
    }
    auto* board = &m.own(std::make_unique<NandBoard>(m, *c.pio, cfg, where, image));
    c.nand = board;
}

}  // namespace sim
