#include "sim/boards/sram_board.h"

#include <memory>

#include "sim/boards/expansion_board.h"
#include "sim/host/controller.h"
#include "sim/host/state_file.h"
#include "sim/processor/pio.h"

namespace sim {

BatterySram::BatterySram(Machine& m, Pio& pio, uint32_t pages, uint8_t* cells) : pio_(pio), pages_(pages), mem_(cells) {
    m.map_io(0x00, kWindow - 1, this);
    // The page latch clears at a bus reset; the SRAM keeps what it holds.
    m.on_reset([this] { page_reg_ = 0; });
}

bool BatterySram::selecting() const { return !pio_.level(kSelectPin); }

uint16_t BatterySram::io_read(uint16_t port, bool word) {
    // While the page register is being written the window is off the bus.
    if (selecting()) return word ? 0xFFFF : 0xFF;
    auto at = [this](uint16_t p) { return mem_[page() * kWindow + (p & (kWindow - 1))]; };
    return word ? uint16_t(at(port) | at(uint16_t(port + 1)) << 8) : at(port);
}

void BatterySram::io_write(uint16_t port, uint16_t value, bool word) {
    if (selecting()) {
        // A word write to port 0 sets both bytes at once.
        if (port == 0) {
            page_reg_ = uint16_t((page_reg_ & 0xFF00) | (value & 0xFF));
            if (word) page_reg_ = uint16_t((page_reg_ & 0x00FF) | (value & 0xFF00));
            ++page_writes_;
        } else if (port == 1) {
            page_reg_ = uint16_t((page_reg_ & 0x00FF) | (value & 0xFF) << 8);
            ++page_writes_;
        }
        return;
    }
    mem_[page() * kWindow + (port & (kWindow - 1))] = uint8_t(value);
    if (word && port + 1 < kWindow) mem_[page() * kWindow + port + 1] = uint8_t(value >> 8);
}

void attach_sram_board(Controller& c, uint32_t pages) {
    Machine& m = c.m();
    leave_out_uarts(c);  // the window covers their ports
    StateFileSpec spec;
    spec.path = c.state_dir + (pages == 1024 ? "/sram-q857.bin" : "/sram-q858.bin");
    spec.what = pages == 1024 ? "the Q857 SRAM board" : "the Q858 SRAM board";
    spec.size = size_t(pages) * BatterySram::kWindow;  // a new board's SRAM: all 0x00
    auto& memory = m.own(std::make_unique<StateFile>(spec, c.state_access));
    c.sram = &m.own(std::make_unique<BatterySram>(m, *c.pio, pages, memory.data()));
}

}  // namespace sim
