// Stands for the Q850 to Q854 NAND flash boards: three I/O ports at a base
// that the controller's slot decodes (data, latch control and ready, write
// protect) in front of one small-page NAND chip. On controllers whose slot
// has no chip select of its own, a PIO line is the chip's CE#.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/chips/nand_flash.h"
#include "sim/processor/machine.h"

namespace sim {

class Pio;
struct Controller;

// Where a controller's slot puts the board: its base and the PIO line that
// selects the chip (-1: the slot selects it by address alone).
struct NandPlacement {
    uint16_t base = 0;
    int ce_pin = 9;
};
NandPlacement nand_placement(uint8_t type_byte, uint16_t version);

class NandBoard : public IoDevice {
public:
    // image: the chip's (see NandFlash); null for a board without a chip,
    // whose data port reads as the pulled-up bus does and whose ready line is high.
    NandBoard(Machine& m, Pio& pio, const NandChipConfig& chip, NandPlacement where, uint8_t* image);

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;
    void reset();  // bus reset: latch idle, chip write-protected

    NandFlash& chip() { return *chip_; }
    bool has_chip() const { return chip_ != nullptr; }
    const NandPlacement& placement() const { return where_; }
    uint8_t latch() const { return latch_; }
    uint8_t protect_register() const { return protect_; }
    bool selected() const;  // CE# low (always, without a select line)
    // Bus cycles that reached the data port while the chip was not selected.
    uint64_t unselected_cycles() const { return unselected_; }

private:
    Pio& pio_;
    std::unique_ptr<NandFlash> chip_;
    NandPlacement where_;
    uint8_t latch_ = 0;
    uint8_t protect_ = 0;
    uint64_t unselected_ = 0;
};

// board=q850..q854: the board with the chip of its size (nand-chip=CODE
// puts another chip on it; 0x00 none), contents kept in the state folder.
void attach_nand_board(Controller& c, uint8_t default_device);
bool valid_nand_bad_list(const std::string& v);

}  // namespace sim
