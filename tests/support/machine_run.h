// Letting virtual time pass in a module test as the program would: the
// foreground polls the bus (one read of the interrupt mask a pass), so events
// run and interrupts are taken at each access while the flag is set.
#pragma once

#include "hal/hal.h"
#include "sim/processor/machine.h"

namespace kelm_test {

// Runs the hal's current machine for t of virtual time.
inline void run_for(sim::Time t) {
    sim::Machine& m = *sim::Machine::current();
    sim::Time end = m.now() + t;
    while (m.now() < end) hal_inw(0xFF28);
}

// Polls until cond() holds or `limit` of virtual time has passed; true when it held.
template <class F>
bool run_until(F cond, sim::Time limit = 2 * sim::kSec) {
    sim::Machine& m = *sim::Machine::current();
    sim::Time end = m.now() + limit;
    while (!cond()) {
        if (m.now() >= end) return false;
        hal_inw(0xFF28);
    }
    return true;
}

}  // namespace kelm_test
