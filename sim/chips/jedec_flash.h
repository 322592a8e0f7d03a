// Stands for the controller's JEDEC-command parallel flash chip (256 KB or
// 512 KB, single supply) mapped at the top of the address space: unlock and
// command cycles, autoselect codes and sector-protect status, byte program
// (bits only go from 1 to 0), sector and chip erase with the status bits a
// driver polls (DQ7 data polling, DQ6 toggle, DQ5 time limit, DQ3 erase timer,
// DQ2 sector toggle). Its top 64 KB hold the controller's start-up code.
// Its array is memory the owner gives it (the chip's state file).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

struct FlashChipConfig {
    uint8_t manufacturer = 0xC2;
    uint8_t device = 0xA4;
    uint32_t size = 512 * 1024;
    std::vector<uint32_t> sectors;       // sizes in bytes from the chip's address 0 up
    uint32_t protect_mask = 0;           // sector i hardware-protected
    bool top_answers_autoselect = true;  // false: the top segment keeps showing the array
    Time program_time = 9 * kUs;
    Time erase_time = 1000 * kMs;  // per sector
    Time time_limit = 300 * kUs;   // internal limit of a program that cannot finish

    // The chip a device code stands for (256 KB for 0xB0, 512 KB otherwise;
    // 0xB0 and 0xB5 have small sectors under the top, the others are uniform).
    static FlashChipConfig for_device(uint8_t device);
};

class JedecFlash : public MemDevice {
public:
    // cells: cfg.size bytes that outlive the chip.
    JedecFlash(Machine& m, const FlashChipConfig& cfg, uint8_t* cells);
    // A new chip's array: erased except for the start-up code.
    static void fresh(const FlashChipConfig& cfg, uint8_t* cells);

    uint32_t base() const { return 0x100000 - cfg_.size; }
    uint8_t mem_read(uint32_t linear) override;
    void mem_write(uint32_t linear, uint8_t value) override;

    // The start-up image the controller's maker programs: the ROM bytes the
    // operating system reports (type byte F000:0015, version word F000:0010).
    void set_rom_bytes(uint8_t type_byte, uint16_t version);
    // The processor's reset line: the chip ends what it did and reads the array.
    void hardware_reset();

    // For tests.
    const FlashChipConfig& config() const { return cfg_; }
    uint8_t array(uint32_t linear) const { return mem_[checked(linear)]; }
    void set_array(uint32_t linear, uint8_t v) { mem_[checked(linear)] = v; }
    bool busy() const { return op_ != Op::None && !failed_ && m_.now() < busy_until_; }
    bool in_autoselect() const { return mode_ == Mode::Autoselect; }
    uint64_t programs() const { return programs_; }
    uint64_t erases() const { return erases_; }
    uint64_t top_writes() const { return top_writes_; }  // bytes of the start-up segment changed
    void set_erase_time(Time t) { cfg_.erase_time = t; }
    void set_protect_mask(uint32_t m) { cfg_.protect_mask = m; }
    int sector_of(uint32_t chip_addr) const;

private:
    enum class Mode { Read, Autoselect };
    enum class Cycle { None, Unlocked1, Unlocked2, Program, Erase1, Erase2, Erase3 };
    enum class Op { None, Program, Erase };
    void finish_if_done();
    uint32_t checked(uint32_t linear) const {
        if (linear < base() || linear - base() >= cfg_.size) throw std::out_of_range("flash address");
        return linear - base();
    }
    uint8_t status(uint32_t chip_addr);

    Machine& m_;
    FlashChipConfig cfg_;
    uint8_t* mem_;
    std::vector<uint32_t> sector_start_;
    Mode mode_ = Mode::Read;
    Cycle cycle_ = Cycle::None;
    Op op_ = Op::None;
    Time busy_until_ = 0;
    bool will_fail_ = false;
    bool failed_ = false;  // DQ5: the operation passed its time limit; only a reset ends it
    uint8_t target_ = 0;   // the byte being programmed
    int erase_sector_ = -1;
    bool toggle_ = false, toggle2_ = false;
    uint64_t programs_ = 0, erases_ = 0, top_writes_ = 0;
};

}  // namespace sim
