// Stands for a small-page NAND flash chip (4 to 128 MB, 512 data and 16
// spare bytes a page, 16 or 32 pages a block) on an 8-bit bus with command
// and address latch inputs: the read pointer commands of areas A, B and C,
// page read with its busy time, page program (bits only go from 1 to 0),
// block erase, status and identification reads, reset, and the write-protect
// input. Factory bad blocks carry a non-0xFF byte at column 517 of their
// first two pages and fail every program and erase.
//
// The chip works on an image in memory the owner gives it (the chip's state
// file): a mark, the device code, the block count, the bad blocks, the number
// of page records, then one record (row, 528 bytes) for each page ever
// written; a page without one is erased. Room for a record of every page
// follows, so a write never needs more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

struct NandChipConfig {
    uint8_t maker = 0xEC;
    uint8_t device = 0xE3;
    uint32_t blocks = 512;
    uint32_t pages_per_block = 16;
    int address_cycles = 3;  // column byte and row bytes of a page address
    bool known = true;       // the device code is one of the table
    Time read_time = 12 * kUs;
    Time program_time = 200 * kUs;
    Time erase_time = 2 * kMs;
    Time reset_time = 5 * kUs;
    std::vector<uint32_t> factory_bad;  // blocks marked bad on a fresh chip

    // Geometry of a device code; an unknown code gets the 4 MB geometry.
    static NandChipConfig for_device(uint8_t device);
    // Two bad blocks a fresh chip of this size leaves the factory with.
    static std::vector<uint32_t> default_bad(uint32_t blocks);
    uint32_t rows() const { return blocks * pages_per_block; }
};

class NandFlash {
public:
    static constexpr int kPage = 528;
    static constexpr int kData = 512;
    static constexpr int kBadColumn = 517;
    using Page = std::array<uint8_t, kPage>;

    // image: image_size(cfg) bytes that outlive the chip, as fresh() or an
    // earlier run left them (and check() took).
    NandFlash(Machine& m, const NandChipConfig& cfg, uint8_t* image);

    static constexpr size_t kImageLeast = 24;  // a header without bad blocks
    static size_t image_size(const NandChipConfig& cfg);
    // A new chip's image: erased, with its factory bad blocks marked. It
    // writes the first fresh_size(cfg) bytes of a zeroed image at most.
    static void fresh(const NandChipConfig& cfg, uint8_t* image);
    static size_t fresh_size(const NandChipConfig& cfg);
    // What in an image of size bytes is not this chip's, or empty.
    static std::string check(const NandChipConfig& cfg, const uint8_t* image, size_t size);

    // Bus cycles. cle/ale are the latch inputs of a write cycle.
    void write(bool cle, bool ale, uint8_t value);
    uint8_t read();
    bool ready() const;                   // R/B# output
    void set_write_enable(bool allowed);  // WP# input: false protects
    uint8_t status() const;

    // For tests and the user.
    const NandChipConfig& config() const { return cfg_; }
    uint8_t byte(uint32_t block, uint32_t page, uint32_t column) const;
    void set_byte(uint32_t block, uint32_t page, uint32_t column, uint8_t v);
    Page page(uint32_t block, uint32_t page) const;
    bool block_erased(uint32_t block) const;
    bool is_bad(uint32_t block) const;
    const std::vector<uint32_t>& bad_blocks() const { return bad_; }
    uint64_t programs() const { return programs_; }
    uint64_t erases() const { return erases_; }
    uint64_t page_reads() const { return page_reads_; }
    void set_stuck_busy(bool on) { stuck_ = on; }  // a chip that never becomes ready
    void set_times(Time read, Time program, Time erase);
    // Command ('C') and address ('A') cycles as latched, for checking sequences.
    struct Cycle {
        char kind;
        uint8_t value;
    };
    const std::vector<Cycle>& cycles() const { return cycles_; }
    void clear_cycles() { cycles_.clear(); }

private:
    enum class Mode {
        Idle,
        ReadAddress,
        ReadOut,
        ProgramAddress,
        ProgramData,
        EraseAddress,
        EraseReady,
        IdAddress,
        IdOut
    };
    enum class Output { Data, Status, Id };

    void command(uint8_t c);
    void address(uint8_t a);
    uint32_t area_start() const { return pointer_ == 0 ? 0 : pointer_ == 1 ? 256 : kData; }
    uint32_t row_of(const std::vector<uint8_t>& bytes, size_t first) const;
    void go_busy(Time t);
    const uint8_t* find(uint32_t row) const;  // the page's 528 bytes, or null: erased
    uint8_t* obtain(uint32_t row);            // the page's record, made (erased) if it has none
    uint32_t row_at(uint32_t block, uint32_t page) const;

    Machine& m_;
    NandChipConfig cfg_;
    uint8_t* image_;
    size_t count_at_ = 0, records_at_ = 0;
    uint32_t records_ = 0;
    // By row: its record's number + 1, 0 for none. From calloc, whose large
    // blocks come zeroed from the system: untouched rows cost nothing.
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> slot_;
    std::vector<uint32_t> bad_;
    Page reg_{};  // the page register
    uint32_t column_ = 0;
    int pointer_ = 0;  // 0 area A, 1 area B (one operation only), 2 area C
    Mode mode_ = Mode::Idle;
    Output output_ = Output::Data;
    std::vector<uint8_t> addr_;
    uint32_t row_ = 0;
    int id_index_ = 0;
    bool write_enabled_ = false;
    bool failed_ = false;
    bool stuck_ = false;
    Time busy_until_ = 0;
    uint64_t programs_ = 0, erases_ = 0, page_reads_ = 0;
    std::vector<Cycle> cycles_;
};

}  // namespace sim
