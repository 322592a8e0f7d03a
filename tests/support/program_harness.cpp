/*
 * Starts a built program as a child process, feeds it prepared keys on standard input and collects
 * its two output streams through pipes until both close or the time limit passes. Machine settings
 * travel in the environment, and memories live in a state folder that is either the caller's or
 * made for the run. The remaining helpers serve the tests around such a run: whole-file reading
 * and writing, loopback sockets, and a text comparison that shows control characters.
 */
#include "tests/support/program_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kelm_test {

namespace {
// The folders a test binary made: gone when it ends, whichever test made them
// (not when a forked child of a test ends: the parent still uses them).
struct MadeFolders {
    // Taken when the static object is built, in the test binary itself; a forked child that leaves
    // by a normal exit has another pid and so deletes nothing.
    pid_t owner = getpid();
    std::vector<std::string> paths;
    ~MadeFolders() {
        if (getpid() != owner) return;
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters inside a destructor.
        for (const std::string& p : paths) std::filesystem::remove_all(p, ec);
    }
};
MadeFolders made_folders;
}  // namespace

std::string temp_root() {
    const char* t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

std::string make_state_dir() {
    std::string tmpl = temp_root() + "/kelm-state-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        // No folder to give: a run must not fall back on a shared one.
        std::fprintf(stderr, "cannot make a state folder in %s: %s\n", temp_root().c_str(), std::strerror(errno));
        std::abort();
    }
    made_folders.paths.push_back(tmpl);
    return tmpl;
}

// Status is the program's own exit code, 128 plus the signal number if a signal ended it, 127 if
// it could not be executed, and -1 if the setup failed before the fork.
ProgramRun run_program(const std::string& name, const std::string& keys, const RunOptions& opt) {
    ProgramRun r;
    std::string path = std::string(KELM_BIN_DIR) + "/" + name;
    std::string state = opt.state_dir.empty() ? make_state_dir() : opt.state_dir;
    // The harness's own settings give way to the test's: a key twice is refused.
    std::string machine = opt.machine;
    for (const std::string& own : {std::string("realtime=off"), std::string("panel=off"), "state=" + state}) {
        // The key keeps its '=' and counts only at the start or after a comma or space. With
        // "flash=x,panel=on" the harness adds realtime and state but leaves panel alone.
        std::string key = own.substr(0, own.find('=') + 1);
        bool given = false;
        for (size_t at = machine.find(key); at != std::string::npos; at = machine.find(key, at + 1))
            given = given || at == 0 || machine[at - 1] == ',' || machine[at - 1] == ' ';
        if (!given) machine = own + (machine.empty() ? "" : ",") + machine;
    }

    // The keys wait in a file, so every one is there when the program looks:
    // runs are the same whatever the host's timing.
    std::string key_path = temp_root() + "/kelm-keys-XXXXXX";
    int in = mkstemp(key_path.data());
    if (in < 0) return r;
    // The open descriptor keeps the file alive without a name, so nothing is left behind however
    // the run ends.
    unlink(key_path.c_str());
    // The child inherits this descriptor with its file offset; without the rewind it would start
    // reading behind the last key.
    if (write(in, keys.data(), keys.size()) != ssize_t(keys.size()) || lseek(in, 0, SEEK_SET) != 0) {
        close(in);
        return r;
    }
    int out[2], err[2];
    if (pipe(out) || pipe(err)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        if (opt.options.empty())
            unsetenv("KELM_OPTIONS");
        else
            setenv("KELM_OPTIONS", opt.options.c_str(), 1);
        unsetenv("KELM_RESUME_RAM");
        // These come after the harness's own variables, so a test can override them. putenv keeps
        // the pointer, and the strings in opt last until execv.
        for (const std::string& e : opt.env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : opt.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // _exit skips the static destructors and the flushing of stdio buffers copied from the
        // parent, whose text would otherwise appear twice.
        _exit(127);
    }
    close(in);
    // While the parent held a write end, read would not report end of file and the loop would run
    // into the time limit.
    close(out[1]);
    close(err[1]);
    time_t deadline = time(nullptr) + opt.timeout_seconds;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[2];
        int n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        // The one-second timeout brings a silent child to the deadline check below.
        if (poll(fds, nfds_t(n), 1000) < 0) break;
        for (int i = 0; i < n; ++i) {
            // A hangup sets revents too, and the read that follows then returns 0 and closes the
            // stream.
            if (!fds[i].revents) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out[0];
            if (got <= 0) {
                close(fds[i].fd);
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? r.out : r.err).append(buf, size_t(got));
            }
        }
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            r.err += "\n[harness: killed after " + std::to_string(opt.timeout_seconds) + " s]";
            break;
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A run killed at the deadline gives 128 + 9 = 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (opt.state_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(state, ec);  // the run's own folder: nobody reads it again
    }
    return r;
}

std::string read_file(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

namespace {
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
}  // namespace

uint16_t free_tcp_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back into
    // a.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

int connect_loopback(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

std::string visible(const std::string& s) {
    std::string v;
    // The unsigned type keeps bytes from 0x80 up positive, so they reach the hex branch as two
    // digits.
    for (unsigned char c : s) {
        if (c == '\r')
            v += "\\r";
        else if (c == '\n')
            v += "\\n\n";
        else if (c == '\t')
            v += "\\t";
        else if (c == '\b')
            v += "\\b";
        else if (c < 32 || c >= 127) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", c);
            v += b;
        } else
            v += char(c);
    }
    return v;
}

::testing::AssertionResult SameText(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    // The excerpt starts up to 60 bytes before the difference and is 120 long: for byte 200 it
    // covers 140 to 259. As from is at most i, it lies within both strings and substr cannot
    // throw.
    size_t from = i > 60 ? i - 60 : 0;
    auto cut = [&](const std::string& s) { return visible(s.substr(from, 120)); };
    return ::testing::AssertionFailure() << "console text differs at byte " << i << " (expected " << expected.size()
                                         << " bytes, got " << actual.size() << ")\n--- expected from byte " << from
                                         << ":\n"
                                         << cut(expected) << "\n--- actual from byte " << from << ":\n"
                                         << cut(actual) << "\n--- whole actual text:\n"
                                         << visible(actual);
}

}  // namespace kelm_test
