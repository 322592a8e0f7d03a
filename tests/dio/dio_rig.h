// A booted controller with one of the digital I/O boards on its bus.
#pragma once

#include <memory>
#include <string>

#include "sim/boards/dio_board.h"
#include "sim/host/controller.h"

namespace dio_test {

struct Rig {
    explicit Rig(const std::string& desc) : c(sim::make_test_controller(desc)) {}
    sim::DioBoard& board() { return *c->dio; }
    sim::Machine& m() { return c->m(); }
    std::unique_ptr<sim::Controller> c;
};

// The board DIO module's masks as a program sets them.
void set_masks(uint16_t di, uint16_t dout);

}  // namespace dio_test
