// A booted controller for the remote-module tests: the serial driver's and the
// core's globals at their start values, far ends attached to COM2 or COM3, and
// helpers to let virtual time pass or to run a program until it stops.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "lib/core/usertimer.h"
#include "lib/serial/com12.h"
#include "lib/serial/com38.h"
#include "lib/serial/comport.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/chips/uart16550.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/scripted_peer.h"
#include "tests/serial12/fixture.h"
#include "tests/serial38/rig.h"
#include "tests/support/library_reset.h"
#include "tests/support/machine_run.h"

namespace remote_test {

using sim::kMs;
using sim::Time;

// A far end that answers each line (up to its CR) with the next of its replies:
// "" for no answer; the lines it took are kept.
class Responder : public sim::ScriptedPeer {
public:
    Responder(sim::Machine& m, std::vector<std::string> replies, Time delay = kMs)
        : ScriptedPeer(m), replies_(std::move(replies)), delay_(delay), mm_(m) {
        on_receive = [this](const Rx& rx) {
            if (rx.byte != '\r') {
                partial_.push_back(char(rx.byte));
                return;
            }
            lines.push_back(partial_);
            partial_.clear();
            if (next_ < replies_.size()) {
                const std::string& r = replies_[next_++];
                if (!r.empty()) send(r + "\r", mm_.now() + delay_);
            }
        };
    }
    std::vector<std::string> lines;

private:
    std::vector<std::string> replies_;
    size_t next_ = 0;
    Time delay_;
    sim::Machine& mm_;
    std::string partial_;
};

class Remote : public ::testing::Test {
protected:
    void boot(const std::string& desc = "", const std::string& keys = "") {
        kelm_test::reset_library_modules();
        c = sim::make_test_controller(desc, keys);
    }
    void TearDown() override {
        if (!c) return;
        // Programs that never close their ports leave them open: give them back on this machine.
        try {
            RestoreUserTimer();
            for (int p = 1; p <= 8; ++p) RestoreCom(p);
        } catch (...) {
        }
        kelm_test::reset_library_modules();
    }

    sim::Machine& m() { return c->m(); }
    sim::ScriptedPeer& peer_on(int port, uint32_t baud = 115200) {
        sim::LineFormat f;
        f.baud = baud;
        peers.push_back(std::make_unique<sim::ScriptedPeer>(m(), f));
        attach(port, peers.back().get());
        return *peers.back();
    }
    void attach(int port, sim::LineEnd* end) {
        if (port == 2)
            c->com2->connect(end);
        else
            c->uarts->com(port)->connect(end);
    }
    Responder& responder_on(int port, std::vector<std::string> replies, Time delay = kMs) {
        auto r = std::make_unique<Responder>(m(), std::move(replies), delay);
        Responder& ref = *r;
        peers.push_back(std::move(r));
        attach(port, &ref);
        return ref;
    }
    void run_ms(double ms) { kelm_test::run_for(Time(ms * double(kMs))); }
    // Runs a program's main until it returns or the machine stops (keys used up, time limit).
    // The status it returned, or -1 when the machine stopped it.
    int run_program(const std::function<int()>& main_fn) {
        int r = -1;
        try {
            r = main_fn();
        } catch (const sim::MachineStopped&) {
        }
        c->os->drain_console();
        return r;
    }
    // Ends a program that would run for ever, at virtual time t.
    void stop_at(Time t) {
        m().schedule(t, [this] { m().stop(sim::StopReason::TimeLimit, 0, "time limit of the test"); });
    }
    std::string console() { return sim::script_console(*c).output; }

    std::unique_ptr<sim::Controller> c;
    std::vector<std::unique_ptr<sim::ScriptedPeer>> peers;
};

}  // namespace remote_test
