// A controller with an encoder counter board, the drivers' module data put
// back to their start values, and helpers to watch the bus and to turn an
// axis's inputs by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/boards/encoder/Q961.h"
#include "lib/boards/encoder/Q962.h"
#include "sim/boards/encoder_board.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "tests/support/library_reset.h"

namespace encrig {

struct Access {
    char kind;  // 'i' read, 'o' write
    uint16_t port;
    uint8_t value;
    bool operator==(const Access& o) const { return kind == o.kind && port == o.port && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Access& a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c 0x%02X=0x%02X", a.kind, a.port, a.value);
    return os << buf;
}

class Rig : public ::testing::Test {
protected:
    void open(const std::string& desc) {
        kelm_test::reset_library_modules();
        c = sim::make_test_controller(desc);
        board = c->encoder;
        ASSERT_NE(board, nullptr);
    }
    void TearDown() override { c.reset(); }

    // Accesses to the board's ports (0x00-0x1F) from now on.
    void watch() {
        c->m().trace.clear();
        c->m().trace_io = true;
    }
    std::vector<Access> bus() const {
        std::vector<Access> v;
        for (const sim::TraceEntry& e : c->m().trace)
            if (e.addr < 0x20 && (e.kind == 'i' || e.kind == 'o'))
                v.push_back({e.kind, uint16_t(e.addr), uint8_t(e.value)});
        return v;
    }
    // Quadrature steps on an axis's A and B lines (index low).
    void turn(int axis, int steps) {
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
            phase_[axis] = (phase_[axis] + (steps < 0 ? 3 : 1)) % 4;
            int p = phase_[axis];
            board->set_inputs(axis, p == 1 || p == 2, p == 2 || p == 3, false);
        }
    }

    // The index line of an axis, A and B where turn() left them.
    void index(int axis, bool on) {
        int p = phase_[axis];
        board->set_inputs(axis, p == 1 || p == 2, p == 2 || p == 3, on);
    }

    std::unique_ptr<sim::Controller> c;
    sim::EncoderBoard* board = nullptr;
    int phase_[4] = {};
};

}  // namespace encrig
