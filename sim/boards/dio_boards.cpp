/*
 * Describes each digital I/O board by its ports and line masks and attaches it as a DioBoard, on
 * two of them with an EEPROM backed by a state file. The machine keys are parsed once at attach
 * time. The resulting input steps are then replayed by a boot hook, which schedules the later ones
 * on the virtual clock. The check functions use the same parsers, so they accept exactly the
 * values that attaching can read.
 */
#include "sim/boards/dio_boards.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/boards/dio_board.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/host/machine_desc.h"
#include "sim/host/panel.h"
#include "sim/host/state_file.h"

namespace sim {

namespace {

struct InputStep {
    int64_t ms;
    uint16_t channels;
};

// "0x05" or "0x05@0/0x01@500": channels switched on from a virtual ms after
// boot, in the order of time, within what the virtual clock counts (about 115 days).
bool parse_steps(const std::string& v, std::vector<InputStep>* out) {
    constexpr int64_t kMaxMs = 10000000000;
    out->clear();
    size_t i = 0;
    // The bound includes the end of the string, so an empty value or the empty item after a
    // trailing slash still reaches the number check instead of being dropped unseen.
    while (i <= v.size()) {
        size_t j = v.find('/', i);
        if (j == std::string::npos) j = v.size();
        std::string item = v.substr(i, j - i);
        size_t at = item.find('@');
        int64_t value, ms = 0;
        // Without an @ the position is npos and substr takes the whole item, which leaves the time
        // at 0.
        if (!parse_number(item.substr(0, at), &value) || value < 0 || value > 0xFFFF) return false;
        if (at != std::string::npos && (!parse_number(item.substr(at + 1), &ms) || ms < 0 || ms > kMaxMs)) return false;
        // Equal times are accepted; only a step back in time is refused.
        if (!out->empty() && ms < out->back().ms) return false;
        out->push_back({ms, uint16_t(value)});
        i = j + 1;
    }
    return !out->empty();
}

// The target is written only when the value is accepted, so a caller's default survives a failure.
// A number is a mask of channels: 0x05 wires channels 0 and 2.
bool parse_loop(const std::string& v, uint16_t* wires) {
    int64_t n;
    if (v == "on") {
        *wires = 0xFFFF;
    } else if (v == "off") {
        *wires = 0;
    } else if (parse_number(v, &n) && n >= 0 && n <= 0xFFFF) {
        *wires = uint16_t(n);
    } else {
        return false;
    }
    return true;
}

DioBoard* attach_dio(Controller& c, const DioBoardConfig& cfg) {
    Machine& m = c.m();
    auto* board = &m.own(std::make_unique<DioBoard>(m, cfg));
    c.dio = board;

    uint16_t wires = 0;
    parse_loop(c.desc.get("dio-loop", "off"), &wires);
    board->set_loop(wires);

    std::vector<InputStep> steps;
    parse_steps(c.desc.get("di-on", "0"), &steps);
    // The list is shared with the hook because it must outlive this function and carry the event
    // ids from one boot to the next. Cancelling them first keeps steps of the earlier run from
    // switching inputs in the new one.
    auto pending = std::make_shared<std::vector<Machine::EventId>>();
    c.os->boot_hooks.push_back([&m, board, steps, pending] {
        // The inputs follow their steps from boot.
        for (Machine::EventId id : *pending) m.cancel(id);
        pending->clear();
        for (const InputStep& s : steps) {
            // A step at 0 is applied inside the hook itself, so those inputs are in place without
            // waiting for an event. For 0x05@0/0x01@500, channels 0 and 2 are on at once and
            // channel 2 goes off 500 ms later.
            if (s.ms == 0)
                board->set_inputs_on(s.channels);
            else
                pending->push_back(m.schedule_in(Time(s.ms) * kMs, [board, s] { board->set_inputs_on(s.channels); }));
        }
    });

    // With no panel on_change stays empty, which DioBoard checks before calling it.
    if (Panel* panel = c.panel) {
        panel->parts.push_back([board] { return board->render(); });
        board->on_change = [panel] { panel->mark_dirty(); };
    }
    return board;
}

// A chip of 4 x 64 KB with 256-byte pages: the block is in bits 1 and 2 of
// the device byte, then a 16-bit address.
void attach_board_eeprom(Controller& c, const char* board, const std::string& file) {
    I2cEepromConfig ec;
    // The 2 block bits and the 16-bit address together reach 2^18 = 262144 cells, which is this
    // size; the values have to be changed together.
    ec.size = 4 * 65536;
    ec.page = 256;
    ec.address_bytes = 2;
    ec.block_bits = 2;
    ec.scl = 26;
    ec.sda = 14;
    ec.wp = 4;
    StateFileSpec spec;
    spec.path = c.state_dir + "/" + file;
    spec.what = std::string("the ") + board + " board's EEPROM";
    spec.size = ec.size;
    // Cells of an erased EEPROM read 0xFF, so a new file starts that way.
    spec.fresh = [size = ec.size](uint8_t* cells) { std::memset(cells, 0xFF, size); };
    // The state file comes first because the chip is given a pointer to its cells.
    auto& memory = c.m().own(std::make_unique<StateFile>(spec, c.state_access));
    c.board_eeprom = &c.m().own(std::make_unique<I2cEeprom>(c.m(), *c.pio, ec, memory.data()));
}

DioBoardConfig byte_board(const char* name, int di_port, uint16_t di, uint16_t dout, bool relays = false) {
    DioBoardConfig cfg;
    cfg.name = name;
    // A zero input mask means no input side, so the port becomes -1 and is not mapped. The outputs
    // are at port 0 on all boards built here.
    cfg.di_port = di ? di_port : -1;
    cfg.di_lines = di;
    cfg.do_port = 0;
    cfg.do_lines = dout;
    cfg.relays = relays;
    return cfg;
}

}  // namespace

bool check_di_on(const std::string& v) {
    std::vector<InputStep> s;
    return parse_steps(v, &s);
}

bool check_dio_loop(const std::string& v) {
    uint16_t w;
    return parse_loop(v, &w);
}

void attach_q237(Controller& c) {
    attach_dio(c, byte_board("Q237", 0, 0x1F, 0x1F));
    attach_board_eeprom(c, "Q237", "q237-eeprom.bin");
}

void attach_q238(Controller& c) {
    attach_dio(c, byte_board("Q238", 0, 0x1F, 0x1F));
    attach_board_eeprom(c, "Q238", "q238-eeprom.bin");
}

void attach_q235(Controller& c) { attach_dio(c, byte_board("Q235", 0, 0x0F, 0x0F)); }
void attach_q236(Controller& c) { attach_dio(c, byte_board("Q236", 0, 0x0F, 0x0F)); }
void attach_q241(Controller& c) { attach_dio(c, byte_board("Q241", 0, 0, 0xFF)); }
void attach_q242(Controller& c) { attach_dio(c, byte_board("Q242", 0, 0x01, 0x03)); }
void attach_q405(Controller& c) { attach_dio(c, byte_board("Q405", 1, 0x0F, 0x3F, true)); }
void attach_q401(Controller& c) { attach_dio(c, byte_board("Q401", 1, 0x3F, 0x7F)); }
void attach_q406(Controller& c) { attach_dio(c, byte_board("Q406", 0, 0x7F, 0x7F)); }
void attach_q402(Controller& c) { attach_dio(c, byte_board("Q402", 0, 0, 0x7F, true)); }

void attach_q404(Controller& c) {
    DioBoardConfig cfg;
    cfg.name = "Q404";
    cfg.do_port = 0;
    cfg.do_word = true;
    // The lines reach past bit 7, so a byte register could not hold them.
    cfg.do_lines = 0x3F7F;
    attach_dio(c, cfg);
}

void attach_q403(Controller& c) {
    DioBoardConfig cfg;
    cfg.name = "Q403";
    cfg.di_port = 0;
    cfg.di_word = true;
    // Bits 14 and 15 carry no line and read 1.
    cfg.di_lines = 0x3FFF;
    attach_dio(c, cfg);
}

}  // namespace sim
