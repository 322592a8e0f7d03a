// A booted controller whose COM1 and COM2 talk to scripted peers, and the
// library's globals put back to their start values around every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "lib/serial/com12.h"
#include "lib/serial/com_dma.h"
#include "lib/serial/uart_detect.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/scripted_peer.h"
#include "tests/support/library_reset.h"
#include "tests/support/machine_run.h"

namespace serial12 {

using sim::Time;

// A fresh program's library state, with the clock constants InitLib would set on this machine.
inline void fresh_program() {
    kelm_test::reset_library_modules();
    CheckCpuSpeed();
}

class Com12Fixture : public ::testing::Test {
protected:
    void boot(const std::string& desc = "", sim::LineFormat f1 = {}, sim::LineFormat f2 = {}) {
        c = sim::make_test_controller(desc);
        fresh_program();
        peer1 = std::make_unique<sim::ScriptedPeer>(m(), f1);
        peer2 = std::make_unique<sim::ScriptedPeer>(m(), f2);
        c->com1->connect(peer1.get());
        c->com2->connect(peer2.get());
    }
    void SetUp() override { boot(); }
    void TearDown() override {
        if (!c) return;
        try {
            RestoreCom_1();
            RestoreCom_2();
        } catch (...) {
        }
        kelm_test::reset_library_modules();
    }

    sim::Machine& m() { return c->m(); }
    Time now() { return m().now(); }
    // Lets virtual time pass with the program polling, interrupts enabled.
    void run_for(Time t) { kelm_test::run_for(t); }
    void run_ms(double ms) { run_for(Time(ms * double(sim::kMs))); }
    // Polls until cond holds or the time is up; true when it held.
    template <class F>
    bool run_until(F cond, Time limit = 2 * sim::kSec) {
        return kelm_test::run_until(cond, limit);
    }

    std::unique_ptr<sim::Controller> c;
    std::unique_ptr<sim::ScriptedPeer> peer1, peer2;
};

}  // namespace serial12
