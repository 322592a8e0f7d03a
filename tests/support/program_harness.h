// Runs a built program on the simulated controller with scripted keys and
// compares its console text byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm_test {

struct ProgramRun {
    int status = -1;  // exit status of the run
    std::string out;  // console text, exactly as the program wrote it
    std::string err;  // the simulator's own messages
};

struct RunOptions {
    std::string machine{};            // machine settings, key=value,... (as KELM_MACHINE gives them)
    std::string options{};            // KELM_OPTIONS as the launcher gives it: key=value, one a line
    std::vector<std::string> env{};   // further environment, NAME=value
    std::vector<std::string> args{};  // program arguments
    std::string state_dir{};          // shared folder for runs that share memories; fresh if empty
    int timeout_seconds = 120;        // host time limit
};

// Where a test's own files go: $TMPDIR, else /tmp.
std::string temp_root();

// A fresh state folder for one test (or for runs that must share one), under
// temp_root(); it goes when the test binary ends.
std::string make_state_dir();

ProgramRun run_program(const std::string& name, const std::string& keys, const RunOptions& opt = {});

// A file's bytes ("" when it cannot be read), and a file written whole (a
// failure to open it fails the test).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A TCP port on 127.0.0.1 that nobody listens on just now, and a client
// socket connected to one (-1 when nobody answers there).
uint16_t free_tcp_port();
int connect_loopback(uint16_t port);

// Text with control characters shown (\r, \n, \x1B...) for readable failures.
std::string visible(const std::string& s);

// Exact comparison with a line-by-line report of the first difference.
::testing::AssertionResult SameText(const std::string& expected, const std::string& actual);

}  // namespace kelm_test
