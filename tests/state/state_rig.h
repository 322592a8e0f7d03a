// What the state-file tests share: a program run that can be killed at a
// chosen moment of its console text, a test controller in a child process
// killed the same way, and the bytes of files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

namespace state_test {

struct RunOptions {
    std::string machine;  // settings after realtime=off,panel=off,state=DIR
    std::vector<std::string> args;
    bool as_other_user = false;  // as root: the run drops to another user (for unreadable files)
    long file_size_limit = 0;    // nonzero: RLIMIT_FSIZE of the run, as a full file system would refuse
};

// A program started on a state folder with its keys typed and its input left
// open, so that it waits for more instead of ending; its console is a small
// pipe read only as far as the test asks, so a program that writes on does
// not get far.
class Running {
public:
    Running(const std::string& program, const std::string& state, const std::string& keys, const RunOptions& opt = {});
    ~Running();
    // Reads the console until text has come (false: the run ended or 60 s went by first).
    bool wait_for(const std::string& text);
    // SIGKILL from outside; true when the run was still going and the signal ended it.
    bool kill_now();
    // Closes the input and waits for the end: the exit status.
    int finish();
    std::string out;          // console text read so far
    std::string err() const;  // the simulator's messages so far
private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

// A whole run to its end with no keys: its exit status, messages in *err.
int run_to_end(const std::string& program, const std::string& state, const RunOptions& opt = {},
               std::string* err = nullptr);

// A child process builds a test controller on the folder, does what work
// does with the kit's own calls, says so, and is killed from outside.
// True when the child reported and died of SIGKILL.
bool killed_after(const std::string& machine_and_state, const std::function<void()>& work);

using kelm_test::read_file;
using kelm_test::write_file;
bool exists(const std::string& path);

// The pages a NAND image holds, read as its layout says: row -> 528 bytes.
bool nand_page(const std::string& image, uint32_t row, std::string* page);

}  // namespace state_test
