// The folder's lock file: opened where it lies and only when it is a plain
// file, holding the holder's line and nothing else, whatever the run was
// started with; the refusal a second run gets names the holder as it is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/host/setup_error.h"
#include "tests/state/state_rig.h"
#include "tests/support/program_harness.h"

using namespace state_test;
using kelm_test::make_state_dir;

namespace {

enum class Kind { LinkToFile, DanglingLink, HardLink, Folder, Pipe, Device, Socket };

struct LockCase {
    Kind kind;
    const char* label;
    const char* said;  // what the message calls it
};
const LockCase kNotAFile[] = {
    {Kind::LinkToFile, "a link to a file outside", "is a link, not a file"},
    {Kind::DanglingLink, "a link to nothing", "is a link, not a file"},
    {Kind::HardLink, "a second name of a file outside", "is a hard link, not a file of its own"},
    {Kind::Folder, "a folder", "is a folder, not a file"},
    {Kind::Pipe, "a pipe", "is a pipe, not a file"},
    {Kind::Device, "a device", "is a device, not a file"},
    {Kind::Socket, "a socket", "is a socket, not a file"},
};

// Puts the thing at path; false when this user cannot make it (a device, not as root).
bool make(Kind kind, const std::string& path, const std::string& target) {
    switch (kind) {
        case Kind::LinkToFile:
        case Kind::DanglingLink:
            return symlink(target.c_str(), path.c_str()) == 0;
        case Kind::HardLink:
            return link(target.c_str(), path.c_str()) == 0;
        case Kind::Folder:
            return mkdir(path.c_str(), 0755) == 0;
        case Kind::Pipe:
            return mkfifo(path.c_str(), 0644) == 0;
        case Kind::Device:
            return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // the null device
        case Kind::Socket: {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            if (s < 0 || path.size() >= sizeof a.sun_path) return false;
            std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
            bool made = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            return made;
        }
    }
    return false;
}

mode_t type_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A link is never followed: neither its file nor the one it names gets the
// holder's line, and nothing is made. A pipe or a device is never waited on.
TEST(LockFile, AnythingButAPlainFileIsRefusedAndLeftAsItIs) {
    for (const LockCase& k : kNotAFile) {
        SCOPED_TRACE(k.label);
        std::string state = make_state_dir();
        std::string outside = make_state_dir();
        const std::string lock = state + "/.lock";
        const std::string target = outside + "/elsewhere";
        const std::string before = "1\n2\n3\n";
        if (k.kind == Kind::LinkToFile || k.kind == Kind::HardLink) write_file(target, before);
        if (!make(k.kind, lock, target)) {
            ASSERT_TRUE(k.kind == Kind::Device && geteuid() != 0) << std::strerror(errno);
            continue;  // only root makes a device
        }
        const mode_t type = type_of(lock);
        struct Cmd {
            const char* program;
            std::vector<std::string> args;
        } cmds[] = {{"echo", {}}, {"flashdisk", {"list"}}, {"flashdisk", {"delete-all"}}};
        for (const Cmd& c : cmds) {
            RunOptions opt;
            opt.args = c.args;
            opt.wall_seconds = 10;
            std::string err;
            EXPECT_EQ(run_to_end(c.program, state, opt, &err), sim::kStatusStateFile) << c.program << ": " << err;
            EXPECT_NE(err.find("state file '" + lock + "' (the folder's lock) " + k.said +
                               "; it is left as it is: remove it, or choose another --state"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(type_of(lock), type) << "left as it was";
        if (k.kind == Kind::LinkToFile || k.kind == Kind::HardLink) {
            EXPECT_EQ(read_file(target), before) << "the file it names was written";
        }
        if (k.kind == Kind::DanglingLink) {
            EXPECT_FALSE(exists(target)) << "a file was made through the link";
        }
        if (k.kind == Kind::Folder) {
            EXPECT_TRUE(std::filesystem::is_empty(lock));
        }
        for (const char* chip : {"eeprom.bin", "flash.bin", "rtc.bin"})
            EXPECT_FALSE(exists(state + "/" + chip)) << chip << ": refused before any memory is made";
    }
}

// A pipe that may only be read: opening it to read waits for a writer that
// never comes, unless the open does not wait.
TEST(LockFile, ReadOnlyPipeIsRefusedAtOnce) {
    std::string state = make_state_dir();
    OtherUser other({"echo", "flashdisk"}, state);
    if (!other.unavailable().empty())
        GTEST_SKIP() << "a pipe root may not write needs another user: " << other.unavailable();
    chmod(state.c_str(), 0777);
    const std::string lock = state + "/.lock";
    ASSERT_EQ(mkfifo(lock.c_str(), 0444), 0);
    chmod(lock.c_str(), 0444);  // whatever the umask
    for (const char* program : {"echo", "flashdisk"}) {
        RunOptions opt;
        opt.args = {"list"};
        opt.other_user = &other;
        opt.wall_seconds = 10;
        std::string err;
        EXPECT_EQ(run_to_end(program, state, opt, &err), sim::kStatusStateFile) << program << ": " << err;
        EXPECT_NE(err.find("'" + lock + "' (the folder's lock) is a pipe, not a file"), std::string::npos) << err;
    }
    EXPECT_EQ(type_of(lock), mode_t(S_IFIFO));
}

// Started with standard input or output closed, the run opens its lock on
// a free number all the same: the console never writes into the lock, nor
// reads it as keys. A closed input is input ended, a closed output a reader
// gone; the disk tool does its work.
TEST(LockFile, ClosedStandardInputOrOutputNeitherWritesNorReadsTheLock) {
    struct Case {
        const char* label;
        const char* program;
        std::vector<std::string> args;
        bool input_closed, output_closed;
        int status;
    } cases[] = {
        {"input closed, a program that waits for a key", "eepromrd", {}, true, false, 70},
        {"input closed, a program that reads a line", "Q405DEMO", {}, true, false, 70},
        {"output closed", "eepromrd", {}, false, true, 74},
        {"both closed", "echo", {}, true, true, 74},
        {"disk tool, both closed", "flashdisk", {"list"}, true, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        std::string state = make_state_dir();
        RunOptions opt;
        opt.args = k.args;
        opt.input_closed = k.input_closed;
        opt.output_closed = k.output_closed;
        opt.wall_seconds = 10;
        Running run(k.program, state, "", opt);
        const pid_t pid = run.pid();
        EXPECT_EQ(run.finish(), k.status) << run.err();
        EXPECT_EQ(read_file(state + "/.lock"), std::to_string(pid) + " " + k.program + "\n");
        if (k.output_closed) {
            EXPECT_EQ(run.out, "");
        }
    }
    // What the disk tool was asked to do is done.
    std::string state = make_state_dir();
    std::string host = make_state_dir() + "/note.txt";
    write_file(host, "kept");
    RunOptions put;
    put.args = {"put", host};
    put.input_closed = put.output_closed = true;
    std::string err;
    EXPECT_EQ(run_to_end("flashdisk", state, put, &err), 0) << err;
    RunOptions list;
    list.args = {"list"};
    Running ls("flashdisk", state, "", list);
    EXPECT_EQ(ls.finish(), 0) << ls.err();
    EXPECT_NE(ls.out.find("\nnote.txt "), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("\n1 file,"), std::string::npos) << ls.out;
}

// The holder's line replaces the one before it whole: after a holder with a
// longer name, the refusal names the holder of now and nothing more.
TEST(LockFile, RefusalNamesTheHolderAfterOneWithALongerName) {
    std::string state = make_state_dir();
    std::string err;
    ASSERT_EQ(run_to_end("eepromwr", state, {}, &err), 70) << err;
    Running holder("echo", state, "");
    ASSERT_TRUE(holder.wait_for("> ")) << holder.err();
    const std::string line = std::to_string(holder.pid()) + " echo\n";
    EXPECT_EQ(read_file(state + "/.lock"), line);
    for (const char* program : {"eepromrd", "flashdisk"}) {
        RunOptions opt;
        opt.args = {"list"};
        EXPECT_EQ(run_to_end(program, state, opt, &err), sim::kStatusStateInUse) << err;
        const std::string who = std::string(program) == "flashdisk" ? "flashdisk: " : "kelm: eepromrd: ";
        EXPECT_EQ(err, who + "state folder '" + state + "' is in use by process " + std::to_string(holder.pid()) +
                           " (echo); wait for that run to end, or choose another --state\n");
    }
}

}  // namespace
