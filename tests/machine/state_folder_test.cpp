// One user of a state folder at a time: a run or a disk command that finds
// the folder in use is refused and changes nothing; the lock goes with the
// process that holds it, and stays with a run across its watchdog restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::read_file;
using kelm_test::run_program;
using kelm_test::visible;
using kelm_test::write_file;

namespace {

// Every file of the folder with its contents.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename()] = read_file(e.path());
    return files;
}

// A run that goes on while the test looks at its folder: keys from a pipe the
// test holds, standard output and error together in another.
struct LiveRun {
    pid_t pid = -1;
    int keys = -1;
    int out = -1;
    std::string seen;

    LiveRun(const std::string& program, const std::string& state) {
        int in[2], o[2];
        if (pipe(in) != 0 || pipe(o) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(o[1], 1);
            dup2(o[1], 2);
            for (int fd : {in[0], in[1], o[0], o[1]}) close(fd);
            std::string machine = "realtime=off,panel=off,state=" + state;
            setenv("KELM_MACHINE", machine.c_str(), 1);
            std::string path = std::string(KELM_BIN_DIR) + "/" + program;
            execl(path.c_str(), path.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(o[1]);
        keys = in[1];
        out = o[0];
    }
    void type(const std::string& k) { ASSERT_EQ(write(keys, k.data(), k.size()), ssize_t(k.size())); }
    // True once `want` has shown, within ms of wall time.
    bool wait_for(const std::string& want, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (seen.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, size_t(n));
        }
        return seen.find(want) != std::string::npos;
    }
    // Input ended: the run ends as a piped run does. Answers its wait status.
    int end() {
        close(keys);
        keys = -1;
        wait_for("\x01never", 10000);
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return st;
    }
    ~LiveRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (keys >= 0) close(keys);
        if (out >= 0) close(out);
    }
};

TEST(StateFolder, SecondRunOnAFolderInUseIsRefusedAndTheFirstKeepsItsWrites) {
    std::string dir = make_state_dir();
    LiveRun first("Q857DEMO", dir);
    ASSERT_GT(first.pid, 0);
    first.type("1\r100\r65\r");
    ASSERT_TRUE(first.wait_for("Read data =  65.")) << visible(first.seen);
    const auto before = snapshot(dir);
    const std::string holder = "is in use by process " + std::to_string(first.pid) + " (Q857DEMO)";
    struct Case {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {{"Q857DEMO", {}}, {"eepromwr", {}}, {"flashdisk", {"list"}}, {"flashdisk", {"delete-all"}}};
    for (const Case& k : cases) {
        auto r = run_program(k.program, "5\r", {.args = k.args, .state_dir = dir, .timeout_seconds = 30});
        EXPECT_EQ(r.status, 76) << k.program << r.err;
        EXPECT_EQ(r.out, "") << k.program << ": refused before the program starts";
        EXPECT_NE(r.err.find("state folder '" + dir + "' " + holder), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("choose another --state"), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(dir), before) << "a refused run changes nothing in the folder";
    first.type("k5\r");
    int st = first.end();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << visible(first.seen);
    std::string mem = read_file(dir + "/sram-q857.bin");
    ASSERT_EQ(mem.size(), 131072u);
    EXPECT_EQ(uint8_t(mem[100]), 65) << "the first run's write";
    auto after = run_program("Q857DEMO", "5\r", {.state_dir = dir});
    EXPECT_EQ(after.status, 0) << "free again once the first run has ended: " << after.err;
}

TEST(StateFolder, KilledRunLeavesTheFolderFree) {
    std::string dir = make_state_dir();
    LiveRun first("echo", dir);
    ASSERT_TRUE(first.wait_for("> ")) << visible(first.seen);
    EXPECT_EQ(run_program("echo", "exit 0\r", {.state_dir = dir}).status, 76);
    kill(first.pid, SIGKILL);
    waitpid(first.pid, nullptr, 0);
    first.pid = -1;
    auto r = run_program("echo", "exit 0\r", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
}

// The watchdog reset starts the program again in a new image of the same
// process: the folder stays locked all along, and by the living run.
TEST(StateFolder, LockStaysWithARunAcrossItsWatchdogRestart) {
    std::string dir = make_state_dir();
    LiveRun first("echo", dir);
    ASSERT_TRUE(first.wait_for("> ")) << visible(first.seen);
    // Another user trying all the while never finds the folder free.
    std::atomic<bool> stop{false}, got_it{false};
    std::thread prober([&] {
        int fd = open((dir + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && !stop) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                got_it = true;
                flock(fd, LOCK_UN);
            }
        }
        if (fd >= 0) close(fd);
    });
    first.type("reset\r");
    bool restarted = first.wait_for("watchdog reset; the program starts again\necho test program\r\n> ");
    stop = true;
    prober.join();
    ASSERT_TRUE(restarted) << visible(first.seen);
    EXPECT_FALSE(got_it) << "the folder was free during the restart";
    auto r = run_program("echo", "exit 0\r", {.state_dir = dir});
    EXPECT_EQ(r.status, 76) << r.err;
    EXPECT_NE(r.err.find("in use by process " + std::to_string(first.pid) + " (echo)"), std::string::npos) << r.err;
    first.type("exit 0\r");
    int st = first.end();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << visible(first.seen);
    EXPECT_EQ(run_program("echo", "exit 0\r", {.state_dir = dir}).status, 0) << "released at the end";
}

// Six disk commands at once on one folder: each either puts its file, and the
// file is then on the disk, or is refused; none reports a file that is lost.
TEST(StateFolder, ConcurrentDiskPutsEachEndOnTheDiskOrRefused) {
    std::string dir = make_state_dir();
    std::string files = make_state_dir();
    struct Put {
        pid_t pid;
        std::string name;
        int out;
    };
    std::vector<Put> puts;
    for (int i = 0; i < 6; ++i) {
        std::string name = "file" + std::to_string(i);
        write_file(files + "/" + name, std::string(3000 + i, char('a' + i)));
        int o[2];
        ASSERT_EQ(pipe(o), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(o[1], 1);
            dup2(o[1], 2);
            close(o[0]);
            close(o[1]);
            std::string machine = "state=" + dir;
            setenv("KELM_MACHINE", machine.c_str(), 1);
            std::string path = std::string(KELM_BIN_DIR) + "/flashdisk";
            std::string host = files + "/" + name;
            execl(path.c_str(), path.c_str(), "put", host.c_str(), nullptr);
            _exit(127);
        }
        close(o[1]);
        puts.push_back({pid, name, o[0]});
    }
    int done = 0;
    std::vector<std::string> reported;
    for (Put& p : puts) {
        std::string said;
        char buf[512];
        ssize_t n;
        while ((n = read(p.out, buf, sizeof buf)) > 0) said.append(buf, size_t(n));
        close(p.out);
        int st = 0;
        waitpid(p.pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st)) << p.name << " " << st;
        if (WEXITSTATUS(st) == 0) {
            EXPECT_NE(said.find("put " + p.name + " ("), std::string::npos) << said;
            reported.push_back(p.name);
            ++done;
        } else {
            EXPECT_EQ(WEXITSTATUS(st), 76) << p.name << ": " << said;
            EXPECT_NE(said.find("is in use by process"), std::string::npos) << said;
        }
    }
    EXPECT_GE(done, 1);
    auto list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir});
    EXPECT_EQ(list.status, 0) << list.err;
    for (const std::string& name : reported) EXPECT_NE(list.out.find(name + " "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(std::to_string(done) + (done == 1 ? " file," : " files,")), std::string::npos) << list.out;
}

// A lock file that cannot be one is never replaced: the run is refused with
// the status of a damaged state file.
TEST(StateFolder, LockFileThatIsNotAPlainFileIsRefused) {
    std::string dir = make_state_dir();
    ASSERT_EQ(mkdir((dir + "/.lock").c_str(), 0755), 0);
    for (const char* program : {"echo", "flashdisk"}) {
        auto r = run_program(program, "exit 0\r", {.args = {"list"}, .state_dir = dir});
        EXPECT_EQ(r.status, 75) << program << r.err;
        EXPECT_NE(r.err.find("'" + dir + "/.lock' (the folder's lock) is a folder"), std::string::npos) << r.err;
        struct stat st;
        EXPECT_TRUE(stat((dir + "/.lock").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "left as it was";
    }
}

// A folder named with spaces and commas, as the launcher passes it: runs and
// the disk tool (which takes it as an argument too) find the same memories.
TEST(StateFolder, PathWithSpacesAndCommasHoldsTheMemories) {
    std::string dir = make_state_dir() + "/my state, 2";
    std::string other = make_state_dir();  // KELM_MACHINE's state=, which KELM_STATE overrides
    write_file(other + "/note.txt", "hello");
    auto put =
        run_program("flashdisk", "", {.args = {"--state=" + dir, "put", other + "/note.txt"}, .state_dir = other});
    EXPECT_EQ(put.status, 0) << put.err;
    auto list = run_program("flashdisk", "", {.args = {"--state", dir, "list"}, .state_dir = other});
    EXPECT_NE(list.out.find("note.txt"), std::string::npos) << list.out << list.err;
    setenv("KELM_STATE", dir.c_str(), 1);
    auto wr = run_program("Q857DEMO", "1\r7\r42\rk5\r", {.state_dir = other});
    auto ls = run_program("flashdisk", "", {.args = {"list"}, .state_dir = other});
    unsetenv("KELM_STATE");
    EXPECT_EQ(wr.status, 0) << wr.err;
    std::string mem = read_file(dir + "/sram-q857.bin");
    ASSERT_EQ(mem.size(), 131072u) << "in the folder named with a space and a comma";
    EXPECT_EQ(uint8_t(mem[7]), 42);
    EXPECT_EQ(ls.out, list.out) << ls.err;
    EXPECT_EQ(snapshot(other).size(), 1u) << "nothing in the other folder but the host file";
}

// Without a --state, the folder is kelm under $XDG_STATE_HOME.
TEST(StateFolder, XdgStateHomeMovesTheDefaultFolder) {
    std::string home = make_state_dir();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        setenv("XDG_STATE_HOME", home.c_str(), 1);
        setenv("KELM_MACHINE", "realtime=off,panel=off", 1);
        unsetenv("KELM_STATE");
        std::string path = std::string(KELM_BIN_DIR) + "/Q857DEMO";
        FILE* keys = std::tmpfile();
        std::fputs("1\r9\r33\rk5\r", keys);
        std::rewind(keys);
        dup2(fileno(keys), 0);
        execl(path.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    std::string mem = read_file(home + "/kelm/sram-q857.bin");
    ASSERT_EQ(mem.size(), 131072u);
    EXPECT_EQ(uint8_t(mem[9]), 33);
}

// Without --state, the default folder as the XDG rule has it: an absolute
// XDG_STATE_HOME, else the home's .local/state; a relative XDG_STATE_HOME
// is passed over, and with no absolute home the run is refused, asking for
// --state, instead of taking the root or the shared /tmp.
TEST(StateFolder, DefaultFolderNeedsAnAbsoluteHomeOrXdgStateHome) {
    struct Case {
        const char* label;
        const char* home;  // null: unset
        const char* xdg;
        const char* program;
        std::vector<std::string> args;
        const char* keys;
        const char* said;  // null: the run works, in the home's folder
    } cases[] = {
        {"home empty", "", nullptr, "flashdisk", {"list"}, "", "HOME is empty"},
        {"home unset", nullptr, nullptr, "flashdisk", {"list"}, "", "HOME is not set"},
        {"home relative", "rel", nullptr, "flashdisk", {"list"}, "", "HOME is not an absolute path"},
        {"relative XDG_STATE_HOME, home empty", "", "rel", "echo", {}, "exit 0\r", "HOME is empty"},
        {"relative XDG_STATE_HOME, home unset", nullptr, "rel", "echo", {}, "exit 0\r", "HOME is not set"},
        {"relative XDG_STATE_HOME, a home", "HOME", "rel", "Q857DEMO", {}, "1\r9\r33\rk5\r", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const std::string cwd = make_state_dir(), home = make_state_dir();
        FILE* keys = std::tmpfile();
        FILE* err = std::tmpfile();
        ASSERT_TRUE(keys && err);
        std::fputs(k.keys, keys);
        std::rewind(keys);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fileno(keys), 0);
            dup2(fileno(err), 1);
            dup2(fileno(err), 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (auto [name, value] : {std::pair{"HOME", k.home}, std::pair{"XDG_STATE_HOME", k.xdg}}) {
                if (!value) {
                    unsetenv(name);
                } else {
                    setenv(name, std::string(value) == "HOME" ? home.c_str() : value, 1);
                }
            }
            setenv("KELM_MACHINE", "realtime=off,panel=off", 1);
            unsetenv("KELM_STATE");
            std::vector<char*> argv;
            std::string path = std::string(KELM_BIN_DIR) + "/" + k.program;
            argv.push_back(path.data());
            for (const std::string& a : k.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        std::string said;
        std::rewind(err);
        for (int c; (c = std::fgetc(err)) != EOF;) said += char(c);
        std::fclose(keys);
        std::fclose(err);
        EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "a folder made relative to the current one";
        if (!k.said) {
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << said;
            std::string mem = read_file(home + "/.local/state/kelm/sram-q857.bin");
            ASSERT_EQ(mem.size(), 131072u) << said;
            EXPECT_EQ(uint8_t(mem[9]), 33);
            continue;
        }
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 64) << st << said;
        const std::string who = std::string(k.program) == "flashdisk" ? "flashdisk: " : "kelm: echo: ";
        EXPECT_EQ(said, who + "no state folder: " + k.said +
                            " and XDG_STATE_HOME gives no absolute path; choose a folder with --state DIR\n");
    }
}

}  // namespace
