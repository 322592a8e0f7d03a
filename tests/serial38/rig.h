// A controller with the serial expansion board for the COM3-COM8 tests, the
// library's state put back to its start values, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/serial/com38.h"
#include "lib/serial/comport.h"
#include "lib/serial/uart_detect.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/chips/uart16550.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "sim/wiring/scripted_peer.h"
#include "tests/support/library_reset.h"
#include "tests/support/machine_run.h"

namespace rig {

class Board : public ::testing::Test {
protected:
    void open_machine(const std::string& desc) {
        kelm_test::reset_library_modules();
        c = sim::make_test_controller(desc);
    }
    void SetUp() override {}
    sim::Machine& m() { return c->m(); }
    sim::Uart16550& uart(int n) { return *c->uarts->com(n); }
    // Attaches a scripted far end to COM n (115200 8N1 unless told otherwise).
    sim::ScriptedPeer& peer(int n, uint32_t baud = 115200) {
        sim::LineFormat f;
        f.baud = baud;
        peers.push_back(std::make_unique<sim::ScriptedPeer>(m(), f));
        uart(n).connect(peers.back().get());
        return *peers.back();
    }
    // Lets virtual time pass in the foreground (interrupts enabled as the caller left them).
    void run_us(uint64_t us) { kelm_test::run_for(us * sim::kUs); }
    void run_ms(uint64_t ms) { run_us(ms * 1000); }
    // Runs until cond() or the time limit; true when cond() came true.
    template <class F>
    bool run_until(F cond, uint64_t limit_ms = 1000) {
        return kelm_test::run_until(cond, limit_ms * sim::kMs);
    }
    std::string read_all(int n) {
        std::string s;
        char buf[256];
        int k;
        while ((k = read_port(n, buf, sizeof buf)) > 0) s.append(buf, size_t(k));
        return s;
    }
    static int read_port(int n, char* buf, int size);

    std::unique_ptr<sim::Controller> c;
    std::vector<std::unique_ptr<sim::ScriptedPeer>> peers;
};

inline int Board::read_port(int n, char* buf, int size) { return ::ReadComn(n, buf, size); }

inline uint16_t base_of(int n) { return uint16_t(0x10 + 8 * (n - 3)); }

}  // namespace rig
