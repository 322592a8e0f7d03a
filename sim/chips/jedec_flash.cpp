/*
 * Answers reads and writes at the top of the address space as a command-driven flash chip. Writes
 * walk cycle_ through the unlock sequence; the last one changes the array at once and sets op_ and
 * busy_until_. Until the operation ends, reads return status bits and writes are ignored. Nothing
 * is scheduled: each bus read or write first calls finish_if_done, which compares the machine's
 * clock with busy_until_. A program that needs a 0 to become 1 ends in failed_, which holds until
 * a 0xF0 write or a hardware reset.
 */
#include "sim/chips/jedec_flash.h"

#include <cstring>

namespace sim {

FlashChipConfig FlashChipConfig::for_device(uint8_t device) {
    FlashChipConfig c;
    c.device = device;
    constexpr uint32_t K = 1024;
    if (device == 0xB0) {
        c.size = 256 * K;
        // The sizes must add up to the chip's size, here 3 x 64 + 32 + 8 + 8 + 16 = 256 KB, since
        // sector starts and erase ranges come from them.
        c.sectors = {64 * K, 64 * K, 64 * K, 32 * K, 8 * K, 8 * K, 16 * K};
    } else if (device == 0xB5) {
        c.sectors = {64 * K, 64 * K, 64 * K, 64 * K, 64 * K, 64 * K, 64 * K, 32 * K, 8 * K, 8 * K, 16 * K};
    } else {
        c.sectors.assign(8, 64 * K);
    }
    return c;
}

JedecFlash::JedecFlash(Machine& m, const FlashChipConfig& cfg, uint8_t* cells) : m_(m), cfg_(cfg), mem_(cells) {
    uint32_t a = 0;
    for (uint32_t s : cfg_.sectors) {
        sector_start_.push_back(a);
        a += s;
    }
    m.map_mem(base(), 0xFFFFF, this);
    m.on_reset([this] { hardware_reset(); });
}

void JedecFlash::fresh(const FlashChipConfig& cfg, uint8_t* cells) {
    std::memset(cells, 0xFF, cfg.size);
    uint32_t top = cfg.size - 0x10000;
    // The start-up code: a short jump over the ROM data at F000:0000 and the
    // processor's reset entry at FFFF:0000 jumping to it.
    const uint8_t entry[] = {0xEB, 0x2E, 0x90};
    // The short jump lands at 2 + 0x2E = 0x30, past the ROM bytes that set_rom_bytes puts at 0x10
    // to 0x15.
    std::memcpy(cells + top, entry, sizeof entry);
    const uint8_t reset[] = {0xEA, 0x00, 0x00, 0x00, 0xF0};
    std::memcpy(cells + cfg.size - 16, reset, sizeof reset);
}

void JedecFlash::set_rom_bytes(uint8_t type_byte, uint16_t version) {
    uint32_t top = cfg_.size - 0x10000;
    const uint8_t rom[][2] = {
        {0x10, uint8_t(version >> 8)}, {0x11, uint8_t(version)}, {0x15, type_byte}};  // big-endian
    // Only what differs: the file is not touched at every start.
    for (const auto& [at, v] : rom)
        if (mem_[top + at] != v) mem_[top + at] = v;
}

// Array changes are made when an operation starts, so a reset in the middle of one ends the busy
// state but does not bring old bytes back.
void JedecFlash::hardware_reset() {
    mode_ = Mode::Read;
    cycle_ = Cycle::None;
    op_ = Op::None;
    failed_ = will_fail_ = false;
    erase_sector_ = -1;
}

// Takes the last sector that starts at or below the address. With device 0xB0, address 0x39000
// lies in sector 4, which starts at 0x38000.
int JedecFlash::sector_of(uint32_t chip_addr) const {
    for (size_t i = sector_start_.size(); i-- > 0;)
        if (chip_addr >= sector_start_[i]) return int(i);
    return 0;
}

void JedecFlash::finish_if_done() {
    // A failed operation keeps op_ set, so reads go on returning status.
    if (op_ == Op::None || failed_ || m_.now() < busy_until_) return;
    if (will_fail_) {
        failed_ = true;  // DQ5 set; the chip keeps its status until a reset
        will_fail_ = false;
        return;
    }
    op_ = Op::None;
    erase_sector_ = -1;
}

uint8_t JedecFlash::status(uint32_t chip_addr) {
    // DQ6 flips on each status read, so two reads in a row differ for as long as the operation
    // lasts.
    toggle_ = !toggle_;
    uint8_t v = toggle_ ? 0x40 : 0x00;
    if (failed_) v |= 0x20;
    if (op_ == Op::Program) {
        // DQ7 shows the inverse of the target's top bit: while 0x41 is being programmed it reads
        // 1, then 0 once the array is back.
        v |= uint8_t(~target_ & 0x80);
    } else {
        v |= 0x08;  // erase timer ran out: the erase has begun
        // After a chip erase command erase_sector_ is -1, and DQ2 toggles at every address.
        if (erase_sector_ < 0 || sector_of(chip_addr) == erase_sector_) {
            toggle2_ = !toggle2_;
            if (toggle2_) v |= 0x04;
        }
    }
    return v;
}

uint8_t JedecFlash::mem_read(uint32_t linear) {
    finish_if_done();
    uint32_t a = linear - base();
    if (op_ != Op::None) return status(a);
    // With top_answers_autoselect false, code in the top segment can still be fetched while the
    // chip is in autoselect.
    if (mode_ == Mode::Autoselect && (cfg_.top_answers_autoselect || linear < 0xF0000)) {
        switch (a & 3) {
            case 0:
                return cfg_.manufacturer;
            case 1:
                return cfg_.device;
            case 2:
                return (cfg_.protect_mask >> sector_of(a)) & 1;
            default:
                return 0;
        }
    }
    return mem_[a];
}

void JedecFlash::mem_write(uint32_t linear, uint8_t v) {
    finish_if_done();
    uint32_t a = linear - base();
    // Linear 0xF5555 in a 512 KB chip is chip address 0x75555 and decodes as 0x5555.
    uint32_t cmd = a & 0x7FFF;  // the chip decodes its command addresses on A14..A0
    if (failed_) {
        if (v == 0xF0) {
            failed_ = false;
            op_ = Op::None;
            mode_ = Mode::Read;
            cycle_ = Cycle::None;
        }
        return;
    }
    if (op_ != Op::None) return;  // busy: writes are ignored
    // This must come before the 0xF0 test below, because here 0xF0 is a data byte and not a reset
    // command.
    if (cycle_ == Cycle::Program) {
        cycle_ = Cycle::None;
        mode_ = Mode::Read;
        ++programs_;
        op_ = Op::Program;
        target_ = v;
        if ((cfg_.protect_mask >> sector_of(a)) & 1) {
            busy_until_ = m_.now() + 1 * kUs;  // a protected sector: back to reading, unchanged
            return;
        }
        uint8_t old = mem_[a];
        // Old 0xF0 programmed with 0x3C leaves 0x30 in the array; that is not 0x3C, so the program
        // fails after time_limit.
        uint8_t now = old & v;
        if (now != old && linear >= 0xF0000) ++top_writes_;
        mem_[a] = now;
        if (now != v) {
            // A 0 cannot become 1: the algorithm runs into its time limit.
            will_fail_ = true;
            busy_until_ = m_.now() + cfg_.time_limit;
        } else {
            busy_until_ = m_.now() + cfg_.program_time;
        }
        return;
    }
    if (v == 0xF0) {  // reset: back to reading the array
        mode_ = Mode::Read;
        cycle_ = Cycle::None;
        return;
    }
    switch (cycle_) {
        case Cycle::None:
            if (cmd == 0x5555 && v == 0xAA) cycle_ = Cycle::Unlocked1;
            return;
        case Cycle::Unlocked1:
            cycle_ = cmd == 0x2AAA && v == 0x55 ? Cycle::Unlocked2 : Cycle::None;
            return;
        case Cycle::Unlocked2:
            cycle_ = Cycle::None;
            if (cmd != 0x5555) return;
            if (v == 0x90) mode_ = Mode::Autoselect;
            if (v == 0xA0) cycle_ = Cycle::Program;
            if (v == 0x80) cycle_ = Cycle::Erase1;
            return;
        case Cycle::Erase1:
            cycle_ = cmd == 0x5555 && v == 0xAA ? Cycle::Erase2 : Cycle::None;
            return;
        case Cycle::Erase2:
            cycle_ = cmd == 0x2AAA && v == 0x55 ? Cycle::Erase3 : Cycle::None;
            return;
        case Cycle::Erase3: {
            cycle_ = Cycle::None;
            // A chip erase needs the command address; for a sector erase the address instead names
            // the sector.
            bool chip = v == 0x10 && cmd == 0x5555;
            if (v != 0x30 && !chip) return;
            mode_ = Mode::Read;
            ++erases_;
            op_ = Op::Erase;
            erase_sector_ = chip ? -1 : sector_of(a);
            bool any = false;
            for (size_t s = 0; s < sector_start_.size(); ++s) {
                if (!chip && int(s) != erase_sector_) continue;
                if ((cfg_.protect_mask >> s) & 1) continue;
                // If no sector gets here, the busy time is only 50 + 50 = 100 us.
                any = true;
                uint32_t first = sector_start_[s], last = first + cfg_.sectors[s];
                for (uint32_t i = first; i < last; ++i) {
                    if (mem_[i] != 0xFF && base() + i >= 0xF0000) ++top_writes_;
                    mem_[i] = 0xFF;
                }
            }
            // 50 us for further sectors to be named, then the erase itself; a
            // protected sector alone ends after the check.
            busy_until_ = m_.now() + 50 * kUs + (any ? cfg_.erase_time : 50 * kUs);
            return;
        }
        default:
            cycle_ = Cycle::None;
            return;
    }
}

}  // namespace sim
