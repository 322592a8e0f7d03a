// Stands for the Q857 (128 KB) and Q858 (512 KB) battery-backed SRAM boards:
// a 128-byte window at I/O ports 0x00 to 0x7F onto one page of the SRAM, and
// a page register written through ports 0 (low byte) and 1 (high byte) while
// PIO14 is low. Page lines above the board's size are not connected. The
// SRAM is memory the owner gives it (the board's state file).
#pragma once

#include <cstdint>
#include <stdexcept>

#include "sim/processor/machine.h"

namespace sim {

class Pio;
struct Controller;

class BatterySram : public IoDevice {
public:
    static constexpr int kWindow = 128;
    static constexpr int kSelectPin = 14;

    // cells: pages x 128 bytes that outlive the board.
    BatterySram(Machine& m, Pio& pio, uint32_t pages, uint8_t* cells);

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    // For tests.
    uint32_t pages() const { return pages_; }
    uint32_t size() const { return pages_ * kWindow; }
    uint16_t page_register() const { return page_reg_; }
    uint32_t page() const { return page_reg_ & (pages_ - 1); }
    uint8_t byte(uint32_t address) const { return mem_[checked(address)]; }
    void set_byte(uint32_t address, uint8_t v) { mem_[checked(address)] = v; }
    uint64_t page_register_writes() const { return page_writes_; }

private:
    bool selecting() const;
    uint32_t checked(uint32_t address) const {
        if (address >= size()) throw std::out_of_range("SRAM address");
        return address;
    }

    Pio& pio_;
    uint32_t pages_;
    uint8_t* mem_;
    uint16_t page_reg_ = 0;
    uint64_t page_writes_ = 0;
};

// board=q857 or board=q858, contents kept in the state folder.
void attach_sram_board(Controller& c, uint32_t pages);

}  // namespace sim
