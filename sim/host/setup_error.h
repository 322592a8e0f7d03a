// A controller that cannot be built as described: a setting refused, a host
// resource not to be had, a state file or folder that cannot be used. It is
// thrown while the controller is built, before the program starts; only the
// run's entry point (or a tool's) turns it into a message and an exit status.
#pragma once

#include <cerrno>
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

// What an error means when the process lacks something it needs (file
// descriptors, memory) rather than a file or folder being wrong: null for
// any other error. A file opened at such a time is no reason to remove it.
inline const char* host_short_of(int err) {
    if (err == EMFILE) return "this process has run out of file descriptors (ulimit -n sets how many it may have)";
    if (err == ENFILE) return "the system has run out of file descriptors";
    if (err == ENOMEM) return "the host has no memory left for it";
    return nullptr;
}

}  // namespace sim
