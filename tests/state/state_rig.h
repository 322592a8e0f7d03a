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

// Runs as a user who is not root (uid and gid 65534), for files that root
// could read anyway. That user must reach the programs: when the build lies
// in a folder closed to others (a clone in root's home), they are copied with
// the simulator's library into a folder of their own under TMPDIR, which goes
// with this object. Not root: runs stay as they are.
class OtherUser {
public:
    // The programs the test runs, and a state folder of the test's: the path
    // to it is reached as well (the folder itself the test opens to others).
    OtherUser(const std::vector<std::string>& programs, const std::string& state);
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    // Empty when such runs can be had; else why not, for the test to skip.
    const std::string& unavailable() const { return why_; }
    bool drops() const { return drops_; }                        // root: runs drop to the other user
    std::string program(const std::string& name) const;          // where the run finds it
    const std::string& library_dir() const { return lib_dir_; }  // for LD_LIBRARY_PATH; empty: as built

private:
    bool drops_ = false;
    std::string why_, copy_dir_, lib_dir_;
};

struct RunOptions {
    std::string machine;  // settings after realtime=off,panel=off,state=DIR
    std::vector<std::string> args;
    const OtherUser* other_user = nullptr;  // set: the run is the other user's
    long file_size_limit = 0;               // nonzero: RLIMIT_FSIZE of the run, as a full file system would refuse
    long open_files_limit = 0;              // nonzero: RLIMIT_NOFILE of the run
    bool input_closed = false;              // started with standard input closed
    bool output_closed = false;             // started with standard output closed
    unsigned wall_seconds = 0;              // nonzero: a run still going then dies of SIGALRM (a hang)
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
    pid_t pid() const { return pid_; }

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
