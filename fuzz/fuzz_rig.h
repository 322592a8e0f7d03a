// What the fuzz targets share: one simulated controller for the whole run
// (built on the first input, with a state folder of its own that goes when the
// run ends), and a check that stops the run on a broken rule.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/host/controller.h"

namespace fuzz {

inline sim::Controller& controller(const char* desc = "") {
    static std::unique_ptr<sim::Controller> c = sim::make_test_controller(desc);
    return *c;
}

// A rule the code under test must keep, whatever the input.
inline void require(bool ok, const char* rule) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: broken rule: %s\n", rule);
    std::abort();
}

}  // namespace fuzz
