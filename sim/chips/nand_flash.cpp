/*
 * Runs the NAND chip's bus protocol on a memory image that serves as its cell array. Command
 * cycles move a state machine, address cycles collect bytes until the row and column are complete,
 * and page data passes through one page register between bus and image. Page loads, programs and
 * erases take effect at once; the busy time started with them only holds off later cycles until
 * the machine's clock has passed it. The constructor takes the image's counts and row numbers as
 * they stand, so the image must come from fresh() or pass check() first.
 */
#include "sim/chips/nand_flash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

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
    // Comes after the table search because the bad block numbers depend on the block count chosen
    // there.
    c.factory_bad = default_bad(c.blocks);
    return c;
}

std::vector<uint32_t> NandChipConfig::default_bad(uint32_t blocks) {
    // For 512 blocks this gives 512 * 3 / 8 + 1 = 193 and 512 * 11 / 16 + 5 = 357.
    return {blocks * 3 / 8 + 1, blocks * 11 / 16 + 5};
}

namespace {
constexpr char kMagic[8] = {'K', 'E', 'L', 'M', 'N', 'A', 'N', 'D'};
constexpr size_t kRecord = 4 + NandFlash::kPage;

// Image words are little-endian whatever the host. The top byte is widened to unsigned first,
// since shifting an int of 0x80 or more by 24 would run into the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
}  // namespace

size_t NandFlash::image_size(const NandChipConfig& cfg) {
    // Room for the worst case: every block in the bad list and a record for every row. With 512
    // blocks of 16 pages that is 24 + 2048 + 532 * 8192 = 4360216 bytes.
    return kImageLeast + 4 * size_t(cfg.blocks) + kRecord * cfg.rows();
}

size_t NandFlash::fresh_size(const NandChipConfig& cfg) {
    // Each bad block costs a 4-byte list entry and two page records, so two of them give 24 + 2 *
    // 1068 = 2160 bytes. This is an upper bound, as fresh() may drop entries.
    return kImageLeast + cfg.factory_bad.size() * (4 + 2 * kRecord);
}

void NandFlash::fresh(const NandChipConfig& cfg, uint8_t* image) {
    std::vector<uint32_t> bad;
    // Numbers beyond the chip and repeats are dropped: check() refuses a bad block out of range,
    // and a repeat would store the same rows twice, which it refuses too.
    for (uint32_t b : cfg.factory_bad)
        if (b < cfg.blocks && std::find(bad.begin(), bad.end(), b) == bad.end()) bad.push_back(b);
    std::memcpy(image, kMagic, sizeof kMagic);
    put32(image + 8, cfg.device);
    put32(image + 12, cfg.blocks);
    put32(image + 16, uint32_t(bad.size()));
    uint8_t* p = image + 20;
    for (uint32_t b : bad) put32(p, b), p += 4;
    // The factory's mark in the first two pages of each bad block.
    put32(p, uint32_t(2 * bad.size()));
    p += 4;
    for (uint32_t b : bad)
        for (uint32_t page = 0; page < 2; ++page) {
            // Block 193 of a chip with 16 pages a block gets records for rows 3088 and 3089.
            put32(p, b * cfg.pages_per_block + page);
            std::memset(p + 4, 0xFF, kPage);
            p[4 + kBadColumn] = 0x00;
            p += kRecord;
        }
}

// Each count is bounded before an offset or a loop is built on it, so the order of the tests
// matters. An empty result means the image fits the chip; otherwise the text starts with a verb,
// ready to follow the image's name.
std::string NandFlash::check(const NandChipConfig& cfg, const uint8_t* image, size_t size) {
    auto cut = [size](const char* where) {
        return std::string("is cut short in its ") + where + " (" + std::to_string(size) + " bytes)";
    };
    if (size < kImageLeast || std::memcmp(image, kMagic, sizeof kMagic) != 0)
        return "does not start with the NAND chip's mark";
    uint32_t device = get32(image + 8), blocks = get32(image + 12), nbad = get32(image + 16);
    if (device != cfg.device || blocks != cfg.blocks) {
        char b[128];
        std::snprintf(b, sizeof b, "holds a chip of device code 0x%02X with %u blocks, not 0x%02X with %u", device,
                      blocks, cfg.device, cfg.blocks);
        return b;
    }
    if (nbad > blocks) return "names " + std::to_string(nbad) + " bad blocks in a chip of " + std::to_string(blocks);
    // The bad list starts at byte 20; with two entries the record count sits at 28 and the first
    // record at 32.
    size_t at = 20 + 4 * size_t(nbad);
    if (at + 4 > size) return cut("list of bad blocks");
    for (uint32_t i = 0; i < nbad; ++i)
        if (get32(image + 20 + 4 * i) >= blocks)
            return "names block " + std::to_string(get32(image + 20 + 4 * i)) + " bad in a chip of " +
                   std::to_string(blocks);
    uint32_t count = get32(image + at);
    if (count > cfg.rows())
        return "holds " + std::to_string(count) + " pages in a chip of " + std::to_string(cfg.rows());
    at += 4;
    if (at + kRecord * count > size)
        return cut(
            ("pages: " + std::to_string(count) + " of them take " + std::to_string(at + kRecord * count) + " bytes")
                .c_str());
    // A row may have only one record, because the constructor's index has a single slot for each
    // row and a second record would hide the first.
    std::vector<bool> seen(cfg.rows());
    for (uint32_t i = 0; i < count; ++i, at += kRecord) {
        uint32_t row = get32(image + at);
        if (row >= cfg.rows() || seen[row])
            return "holds page " + std::to_string(row) + (row >= cfg.rows() ? ", beyond the chip" : " twice");
        seen[row] = true;
    }
    return {};
}

NandFlash::NandFlash(Machine& m, const NandChipConfig& cfg, uint8_t* image)
    : m_(m), cfg_(cfg), image_(image), slot_(static_cast<uint32_t*>(std::calloc(cfg.rows(), sizeof(uint32_t)))) {
    if (!slot_) throw std::bad_alloc();
    reg_.fill(0xFF);
    uint32_t nbad = get32(image + 16);
    for (uint32_t i = 0; i < nbad; ++i) bad_.push_back(get32(image + 20 + 4 * i));
    count_at_ = 20 + 4 * size_t(nbad);
    records_at_ = count_at_ + 4;
    records_ = get32(image + count_at_);
    // Record numbers are stored plus one so that the zeroed table reads as "no record": record 0
    // is entered as 1.
    for (uint32_t i = 0; i < records_; ++i) slot_[get32(image + records_at_ + kRecord * i)] = i + 1;
}

const uint8_t* NandFlash::find(uint32_t row) const {
    uint32_t s = slot_[row];
    return s ? image_ + records_at_ + kRecord * (s - 1) + 4 : nullptr;
}

// The returned pointer stays good for the life of the image, since records are never moved or
// removed. With one record a row at most, the count cannot pass rows(), for which image_size()
// leaves room.
uint8_t* NandFlash::obtain(uint32_t row) {
    if (uint32_t s = slot_[row]) return image_ + records_at_ + kRecord * (s - 1) + 4;
    // The record first, then the count that makes it part of the image.
    uint8_t* rec = image_ + records_at_ + kRecord * records_;
    put32(rec, row);
    std::memset(rec + 4, 0xFF, kPage);
    put32(image_ + count_at_, ++records_);
    slot_[row] = records_;
    return rec + 4;
}

bool NandFlash::is_bad(uint32_t block) const { return std::find(bad_.begin(), bad_.end(), block) != bad_.end(); }

void NandFlash::set_times(Time read, Time program, Time erase) {
    cfg_.read_time = read;
    cfg_.program_time = program;
    cfg_.erase_time = erase;
}

// A stuck chip stays not ready even after a reset, since the reset only sets a new busy time.
bool NandFlash::ready() const { return !stuck_ && m_.now() >= busy_until_; }

void NandFlash::go_busy(Time t) { busy_until_ = m_.now() + t; }

void NandFlash::set_write_enable(bool allowed) { write_enabled_ = allowed; }

// An idle, writable chip reads 0xC0; after a program or erase of a bad block it reads 0xC1 once
// the busy time is over.
uint8_t NandFlash::status() const {
    return uint8_t((write_enabled_ ? 0x80 : 0) | (ready() ? 0x40 : 0) | (failed_ ? 0x01 : 0));
}

// Joins the bytes from index first on, lowest byte first: 0x34, 0x12 make row 0x1234, which is
// block 291, page 4 at 16 pages a block. The mask works because the row count of each geometry in
// the table is a power of two.
uint32_t NandFlash::row_of(const std::vector<uint8_t>& bytes, size_t first) const {
    uint32_t row = 0;
    for (size_t i = first; i < bytes.size(); ++i) row |= uint32_t(bytes[i]) << (8 * (i - first));
    return row & (cfg_.rows() - 1);  // row lines above the chip's size are not connected
}

// Command and address cycles are logged before the busy test, so cycles the chip then ignores
// appear in cycles() too. Data bytes count only while a program is being loaded, and those past
// the end of the page are dropped.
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
        // The area chosen here also holds for a following program: 0x50, then 0x80 with column
        // byte 0x05, starts loading at 512 + 5 = 517.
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
            // Programs only after a complete 0x80 and address sequence. A write-protected chip
            // drops the command without going busy and leaves the fail bit as it was.
            if (was != Mode::ProgramData || !write_enabled_) break;
            ++programs_;
            if (pointer_ == 1) pointer_ = 0;
            go_busy(cfg_.program_time);
            // A bad block still takes the full program time, but its cells stay unchanged and only
            // the fail bit tells.
            if (is_bad(row_ / cfg_.pages_per_block)) {
                failed_ = true;
                break;
            }
            failed_ = false;
            uint8_t* cells = obtain(row_);
            // The AND lets bits go only from 1 to 0: a cell of 0xF0 programmed with 0x3C becomes
            // 0x30. Only an erase brings ones back over the bus.
            for (int i = 0; i < kPage; ++i) cells[i] &= reg_[i];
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
            for (uint32_t p = 0; p < cfg_.pages_per_block; ++p)
                if (slot_[block * cfg_.pages_per_block + p])
                    std::memset(obtain(block * cfg_.pages_per_block + p), 0xFF, kPage);
            break;
        }
        case 0x70:
            // The mode stays untouched, so status can be polled in the middle of an operation.
            // Reads go on returning status until another command selects a different output.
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
            // Area B adds 256, so column byte 0x10 starts at 272. In area C only the low four bits
            // count, which keeps the start within the 16 spare bytes.
            column_ = area_start() + (pointer_ == 2 ? (addr_[0] & 0x0F) : addr_[0]);
            row_ = row_of(addr_, 1);
            if (const uint8_t* p = find(row_))
                std::memcpy(reg_.data(), p, kPage);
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
            // An erase address has no column byte, so it is one cycle shorter and its row starts
            // at the first byte.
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
            // The identification bytes come only after the address cycle that follows 0x90; before
            // it the bus reads 0xFF.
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
    // Status has returned above, so it can be read while busy, whereas page data reads 0xFF until
    // the chip is ready.
    if (!ready() || mode_ == Mode::ProgramAddress || mode_ == Mode::ProgramData) return 0xFF;
    return column_ < uint32_t(kPage) ? reg_[column_++] : 0xFF;
}

uint32_t NandFlash::row_at(uint32_t block, uint32_t page) const {
    if (block >= cfg_.blocks || page >= cfg_.pages_per_block) throw std::out_of_range("NAND page");
    return block * cfg_.pages_per_block + page;
}

uint8_t NandFlash::byte(uint32_t block, uint32_t page, uint32_t column) const {
    const uint8_t* p = find(row_at(block, page));
    return p ? p[column % kPage] : 0xFF;
}

// Writes the cell directly, with no AND, bad block test or busy time, so it can also turn zeros
// back into ones. The column wraps at the page size: 528 means 0.
void NandFlash::set_byte(uint32_t block, uint32_t page, uint32_t column, uint8_t v) {
    obtain(row_at(block, page))[column % kPage] = v;
}

NandFlash::Page NandFlash::page(uint32_t block, uint32_t page) const {
    const uint8_t* p = find(row_at(block, page));
    Page r;
    if (p)
        std::memcpy(r.data(), p, kPage);
    else
        r.fill(0xFF);
    return r;
}

bool NandFlash::block_erased(uint32_t block) const {
    for (uint32_t p = 0; p < cfg_.pages_per_block; ++p) {
        const uint8_t* pg = find(row_at(block, p));
        // A page with a record still counts as erased when all its bytes are 0xFF, as an erase
        // leaves it.
        if (pg && std::any_of(pg, pg + kPage, [](uint8_t b) { return b != 0xFF; })) return false;
    }
    return true;
}

}  // namespace sim
