// A booted controller whose COM1 and COM2 talk to scripted peers, and the
// driver's globals put back to their start values around every test.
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

namespace serial12 {

using sim::Time;

inline void reset_driver_globals() {
    _Stop2_1 = 0;
    _SetB8_1 = 0;
    fCtsControlMode_1 = 0;
    fRtsControlMode_1 = 0;
    bRtsCtsPinsSet_1 = 0;
    InBufSize_1 = OutBufSize_1 = InBufSize_2 = OutBufSize_2 = 1024;
    SizeToXoff_1 = 256;
    SizeToXon_1 = 512;
    ReceiveXoff_1 = 0;
    NeedXoff_1 = 0;
    SendXoff_1 = 0;
    bUseXonXoff_1 = 0;
    err_1 = 0;
    err_2 = 0;
    for (volatile uint32_t* n :
         {&lLostDataNo_1, &Rcnt_1, &Rcnt_2, &lFrameErrorNo_1, &lFrameErrorNo_2, &LossCnt_1_2, &LossCnt_2_2})
        *n = 0;
    bGetBreak_1 = 0;
    bGetBreak_2 = 0;
    bTxRunning_1 = 1;
    CurRTS_1 = 0;
    CurCTS_1 = 0;
    bCtsChanged_1 = 0;
    DoInputData_1 = DefaultInputData_1;
    DoInputData_2 = DefaultInputData_2;
    ComTimeout_1 = ComTimeout_2 = 10;
}

// Sets the clock constants as InitLib would on this machine.
inline void set_clock_constants() {
    __BaudDiv__ = 2500000;
    _CpuSpeed = 40;
    CheckCpuSpeed();
}

class Com12Fixture : public ::testing::Test {
protected:
    void boot(const std::string& desc = "", sim::LineFormat f1 = {}, sim::LineFormat f2 = {}) {
        c = sim::make_test_controller(desc);
        reset_driver_globals();
        set_clock_constants();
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
        reset_driver_globals();
    }

    sim::Machine& m() { return c->m(); }
    Time now() { return m().now(); }
    // Lets virtual time pass with the program polling, interrupts enabled.
    void run_for(Time t) {
        Time end = now() + t;
        while (now() < end) hal_inw(0xFF28);
    }
    void run_ms(double ms) { run_for(Time(ms * double(sim::kMs))); }
    // Polls until cond holds or the time is up; true when it held.
    template <class F>
    bool run_until(F cond, Time limit = 2 * sim::kSec) {
        Time end = now() + limit;
        while (!cond()) {
            if (now() >= end) return false;
            hal_inw(0xFF28);
        }
        return true;
    }

    std::unique_ptr<sim::Controller> c;
    std::unique_ptr<sim::ScriptedPeer> peer1, peer2;
};

}  // namespace serial12
