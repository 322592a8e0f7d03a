// A controller that cannot be built as described: a setting refused, a host
// resource not to be had, a state file or folder that cannot be used. It is
// thrown while the controller is built, before the program starts; only the
// run's entry point (or a tool's) turns it into a message and an exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace sim {

// Exit statuses of a run that never started.
constexpr int kStatusRefusedSetting = 64;  // a setting refused, or a line end not to be had
constexpr int kStatusStateFile = 75;       // a state file damaged, unreadable or not to be created
constexpr int kStatusStateInUse = 76;      // the state folder is in use by another run

struct SetupError : std::runtime_error {
    int status;
    SetupError(int exit_status, const std::string& message) : std::runtime_error(message), status(exit_status) {}
};

}  // namespace sim
