#include "sim/chips/nand_flash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

NandChipConfig NandChipConfig::for_device(uint8_t device) {
    struct Geometry {
        uint8_t device;
        uint32_t blocks, pages;
        int cycles;
    };
    static constexpr Geometry kTable[] = {
        {0xE3, 512, 16, 3},  {0xE6, 1024, 16, 3}, {0x73, 1024, 32, 3},
        {0x75, 2048, 32, 3}, {0x76, 4096, 32, 4}, {0x79, 8192, 32, 4},
    };
    NandChipConfig c;
    c.device = device;
    for (const Geometry& g : kTable)
        if (g.device == device) {
            c.blocks = g.blocks;
            c.pages_per_block = g.pages;
            c.address_cycles = g.cycles;
        }
    c.factory_bad = default_bad(c.blocks);
    return c;
}

std::vector<uint32_t> NandChipConfig::default_bad(uint32_t blocks) {
    return {blocks * 3 / 8 + 1, blocks * 11 / 16 + 5};
}

NandFlash::NandFlash(Machine& m, const NandChipConfig& cfg) : m_(m), cfg_(cfg) {
    reg_.fill(0xFF);
    fresh();
}

void NandFlash::fresh() {
    pages_.clear();
    bad_.clear();
    for (uint32_t b : cfg_.factory_bad)
        if (b < cfg_.blocks && !is_bad(b)) mark_bad(b);
}

void NandFlash::mark_bad(uint32_t block) {
    bad_.push_back(block);
    set_byte(block, 0, kBadColumn, 0x00);
    set_byte(block, 1, kBadColumn, 0x00);
}

bool NandFlash::is_bad(uint32_t block) const { return std::find(bad_.begin(), bad_.end(), block) != bad_.end(); }

void NandFlash::set_times(Time read, Time program, Time erase) {
    cfg_.read_time = read;
    cfg_.program_time = program;
    cfg_.erase_time = erase;
}

bool NandFlash::ready() const { return !stuck_ && m_.now() >= busy_until_; }

void NandFlash::go_busy(Time t) { busy_until_ = m_.now() + t; }

void NandFlash::set_write_enable(bool allowed) { write_enabled_ = allowed; }

uint8_t NandFlash::status() const {
    return uint8_t((write_enabled_ ? 0x80 : 0) | (ready() ? 0x40 : 0) | (failed_ ? 0x01 : 0));
}

const NandFlash::Page* NandFlash::find(uint32_t row) const {
    auto it = pages_.find(row);
    return it == pages_.end() ? nullptr : &it->second;
}

uint32_t NandFlash::row_of(const std::vector<uint8_t>& bytes, size_t first) const {
    uint32_t row = 0;
    for (size_t i = first; i < bytes.size(); ++i) row |= uint32_t(bytes[i]) << (8 * (i - first));
    return row & (cfg_.rows() - 1);  // row lines above the chip's size are not connected
}

void NandFlash::write(bool cle, bool ale, uint8_t value) {
    if (cle) {
        cycles_.push_back({'C', value});
        command(value);
    } else if (ale) {
        cycles_.push_back({'A', value});
        address(value);
    } else if (mode_ == Mode::ProgramData && ready() && column_ < kPage) {
        reg_[column_++] = value;
    }
}

void NandFlash::command(uint8_t c) {
    // While busy the chip takes only a status read and a reset.
    if (!ready() && c != 0x70 && c != 0xFF) return;
    switch (c) {
        case 0x00:
        case 0x01:
        case 0x50:
            // Without an address after it, data output goes on where it was.
            pointer_ = c == 0x00 ? 0 : c == 0x01 ? 1 : 2;
            mode_ = Mode::ReadAddress;
            output_ = Output::Data;
            addr_.clear();
            break;
        case 0x80:
            mode_ = Mode::ProgramAddress;
            output_ = Output::Data;
            addr_.clear();
            reg_.fill(0xFF);  // bytes not loaded leave the cells as they are
            break;
        case 0x10: {
            Mode was = mode_;
            mode_ = Mode::Idle;
            if (was != Mode::ProgramData || !write_enabled_) break;
            ++programs_;
            if (pointer_ == 1) pointer_ = 0;
            go_busy(cfg_.program_time);
            if (is_bad(row_ / cfg_.pages_per_block)) {
                failed_ = true;
                break;
            }
            failed_ = false;
            auto [it, added] = pages_.try_emplace(row_);
            if (added) it->second.fill(0xFF);
            for (int i = 0; i < kPage; ++i) it->second[i] &= reg_[i];
            break;
        }
        case 0x60:
            mode_ = Mode::EraseAddress;
            output_ = Output::Data;
            addr_.clear();
            break;
        case 0xD0: {
            Mode was = mode_;
            mode_ = Mode::Idle;
            if (was != Mode::EraseReady || !write_enabled_) break;
            ++erases_;
            go_busy(cfg_.erase_time);
            uint32_t block = row_ / cfg_.pages_per_block;
            if (is_bad(block)) {
                failed_ = true;
                break;
            }
            failed_ = false;
            for (uint32_t p = 0; p < cfg_.pages_per_block; ++p) pages_.erase(block * cfg_.pages_per_block + p);
            break;
        }
        case 0x70:
            output_ = Output::Status;
            break;
        case 0x90:
            mode_ = Mode::IdAddress;
            output_ = Output::Id;
            addr_.clear();
            break;
        case 0xFF:
            mode_ = Mode::Idle;
            output_ = Output::Data;
            pointer_ = 0;
            failed_ = false;
            go_busy(cfg_.reset_time);
            break;
        default:
            mode_ = Mode::Idle;
            break;
    }
}

void NandFlash::address(uint8_t a) {
    if (!ready()) return;
    switch (mode_) {
        case Mode::ReadAddress:
            addr_.push_back(a);
            if (int(addr_.size()) < cfg_.address_cycles) return;
            column_ = area_start() + (pointer_ == 2 ? (addr_[0] & 0x0F) : addr_[0]);
            row_ = row_of(addr_, 1);
            if (const Page* p = find(row_))
                reg_ = *p;
            else
                reg_.fill(0xFF);
            ++page_reads_;
            go_busy(cfg_.read_time);
            mode_ = Mode::ReadOut;
            if (pointer_ == 1) pointer_ = 0;  // area B serves one operation
            break;
        case Mode::ProgramAddress:
            addr_.push_back(a);
            if (int(addr_.size()) < cfg_.address_cycles) return;
            column_ = area_start() + (pointer_ == 2 ? (addr_[0] & 0x0F) : addr_[0]);
            row_ = row_of(addr_, 1);
            mode_ = Mode::ProgramData;
            break;
        case Mode::EraseAddress:
            addr_.push_back(a);
            if (int(addr_.size()) < cfg_.address_cycles - 1) return;
            row_ = row_of(addr_, 0);
            mode_ = Mode::EraseReady;
            break;
        case Mode::IdAddress:
            mode_ = Mode::IdOut;
            id_index_ = 0;
            break;
        default:
            break;
    }
}

uint8_t NandFlash::read() {
    switch (output_) {
        case Output::Status:
            return status();
        case Output::Id:
            if (mode_ != Mode::IdOut) return 0xFF;
            switch (id_index_++) {
                case 0:
                    return cfg_.maker;
                case 1:
                    return cfg_.device;
                default:
                    return 0xFF;
            }
        case Output::Data:
            break;
    }
    if (!ready() || mode_ == Mode::ProgramAddress || mode_ == Mode::ProgramData) return 0xFF;
    return column_ < uint32_t(kPage) ? reg_[column_++] : 0xFF;
}

uint8_t NandFlash::byte(uint32_t block, uint32_t page, uint32_t column) const {
    const Page* p = find(block * cfg_.pages_per_block + page);
    return p ? (*p)[column] : 0xFF;
}

void NandFlash::set_byte(uint32_t block, uint32_t page, uint32_t column, uint8_t v) {
    uint32_t row = block * cfg_.pages_per_block + page;
    auto [it, added] = pages_.try_emplace(row);
    if (added) it->second.fill(0xFF);
    it->second[column] = v;
}

NandFlash::Page NandFlash::page(uint32_t block, uint32_t page) const {
    const Page* p = find(block * cfg_.pages_per_block + page);
    Page r;
    if (p)
        r = *p;
    else
        r.fill(0xFF);
    return r;
}

bool NandFlash::block_erased(uint32_t block) const {
    for (uint32_t p = 0; p < cfg_.pages_per_block; ++p) {
        const Page* pg = find(block * cfg_.pages_per_block + p);
        if (pg && std::any_of(pg->begin(), pg->end(), [](uint8_t b) { return b != 0xFF; })) return false;
    }
    return true;
}

namespace {
constexpr char kMagic[8] = {'K', 'E', 'L', 'M', 'N', 'A', 'N', 'D'};

bool put32(FILE* f, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool get32(FILE* f, uint32_t* v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    return true;
}
}  // namespace

// File: magic, device code, block count, the bad blocks, then every page that
// is not erased as its row and 528 bytes.
bool NandFlash::save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(kMagic, 1, sizeof kMagic, f) == sizeof kMagic;
    ok = ok && put32(f, cfg_.device) && put32(f, cfg_.blocks) && put32(f, uint32_t(bad_.size()));
    for (uint32_t b : bad_) ok = ok && put32(f, b);
    std::vector<uint32_t> rows;
    for (const auto& [row, p] : pages_)
        if (std::any_of(p.begin(), p.end(), [](uint8_t b) { return b != 0xFF; })) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    ok = ok && put32(f, uint32_t(rows.size()));
    for (uint32_t row : rows) ok = ok && put32(f, row) && std::fwrite(pages_.at(row).data(), 1, kPage, f) == kPage;
    return std::fclose(f) == 0 && ok;
}

bool NandFlash::load(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[sizeof kMagic];
    uint32_t device = 0, blocks = 0, nbad = 0, npages = 0;
    bool ok = std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, kMagic, sizeof magic) == 0;
    ok = ok && get32(f, &device) && get32(f, &blocks) && device == cfg_.device && blocks == cfg_.blocks;
    ok = ok && get32(f, &nbad) && nbad <= blocks;
    std::vector<uint32_t> bad;
    for (uint32_t i = 0; ok && i < nbad; ++i) {
        uint32_t b;
        ok = get32(f, &b) && b < blocks;
        bad.push_back(b);
    }
    ok = ok && get32(f, &npages) && npages <= cfg_.rows();
    std::unordered_map<uint32_t, Page> pages;
    for (uint32_t i = 0; ok && i < npages; ++i) {
        uint32_t row;
        Page p;
        ok = get32(f, &row) && row < cfg_.rows() && std::fread(p.data(), 1, kPage, f) == kPage;
        if (ok) pages[row] = p;
    }
    std::fclose(f);
    if (!ok) return false;
    pages_ = std::move(pages);
    bad_ = std::move(bad);
    return true;
}

}  // namespace sim
