/*
 * Starts simulator programs as child processes, feeds and reads them through pipes, and ends them
 * by closing their input or by SIGKILL. An OtherUser is built first, settles which copy of the
 * programs an unprivileged run can use, and must outlive the start of a run that points to it
 * through RunOptions. Running then holds the child's pid and three descriptors; wait_for and
 * finish both add to the same console text, and reaping the child sets the pid to -1. The
 * remaining helpers kill a forked test controller and pick pages out of a saved NAND image.
 */
#include "tests/state/state_rig.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/host/controller.h"

namespace state_test {

namespace {
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;

// The order matters: once setuid has given up root, the process may no longer change its groups,
// so groups and gid go first.
bool become_other_user() { return setgroups(0, nullptr) == 0 && setgid(kOtherGid) == 0 && setuid(kOtherUid) == 0; }

// Whether the other user can run these files and work in the folder.
bool other_user_reaches(const std::vector<std::string>& programs, const std::string& library,
                        const std::string& folder) {
    // Giving up root cannot be undone, so a child does it and reports by exit status; the test
    // process keeps its rights.
    pid_t pid = fork();
    if (pid == 0) {
        if (!become_other_user()) _exit(2);
        for (const std::string& p : programs)
            if (access(p.c_str(), X_OK) != 0) _exit(1);
        // The folder itself is the test's to open to the other user; the path to it must be open already.
        std::string above = folder.substr(0, folder.find_last_of('/') + 1);
        // For a folder /tmp/a/b, above is "/tmp/a/"; X_OK on it also needs search permission on
        // each directory before it.
        _exit(access(library.c_str(), R_OK) == 0 && access(above.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return false;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The simulator's shared library as this test binary loaded it.
std::string simulator_library() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field of a maps line, so it runs from the first slash to the end;
        // 15 is the length of "/libkelm_sim.so".
        size_t at = line.find('/');
        if (at != std::string::npos && line.size() > 15 && line.compare(line.size() - 15, 15, "/libkelm_sim.so") == 0)
            return line.substr(at);
    }
    return "";
}
}  // namespace

OtherUser::OtherUser(const std::vector<std::string>& programs, const std::string& state) {
    // Without root, drops_ stays false and why_ empty: the object counts as available and
    // program() names the build's own files.
    if (geteuid() != 0) return;
    drops_ = true;
    const std::string library = simulator_library();
    if (library.empty()) {
        why_ = "the simulator's library is not to be found in /proc/self/maps";
        return;
    }
    std::vector<std::string> built;
    for (const std::string& p : programs) built.push_back(std::string(KELM_BIN_DIR) + "/" + p);
    if (other_user_reaches(built, library, state)) return;
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string tmpl = base + "/kelm-other-user-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        why_ = "no folder can be made in " + base + " for copies of the programs: " + std::strerror(errno);
        return;
    }
    // Noted before anything is copied, so the destructor removes the folder even when a later step
    // fails.
    copy_dir_ = tmpl;
    // mkdtemp makes the folder with mode 0700, which would shut the other user out.
    chmod(copy_dir_.c_str(), 0755);
    std::error_code ec;
    std::vector<std::string> copies;
    for (const std::string& from : built) {
        copies.push_back(copy_dir_ + from.substr(from.find_last_of('/')));
        std::filesystem::copy_file(from, copies.back(), ec);
        // Leaving at the first error keeps ec for the message below and skips the library copy,
        // which would overwrite it.
        if (ec) break;
    }
    if (!ec) std::filesystem::copy_file(library, copy_dir_ + "/libkelm_sim.so", ec);
    if (ec) {
        why_ = "the programs cannot be copied to " + copy_dir_ + ": " + ec.message();
        return;
    }
    for (const auto& e : std::filesystem::directory_iterator(copy_dir_)) chmod(e.path().c_str(), 0755);
    if (!other_user_reaches(copies, copy_dir_ + "/libkelm_sim.so", state)) {
        why_ = "uid " + std::to_string(kOtherUid) + " can reach neither the build in " + KELM_BIN_DIR +
               " nor copies in " + base + ", or not the folder that holds " + state;
        return;
    }
    // Set only after the copies proved reachable; until then program() keeps to the build folder.
    lib_dir_ = copy_dir_;
}

OtherUser::~OtherUser() {
    if (copy_dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(copy_dir_, ec);
}

std::string OtherUser::program(const std::string& name) const {
    return (lib_dir_.empty() ? std::string(KELM_BIN_DIR) : lib_dir_) + "/" + name;
}

Running::Running(const std::string& program, const std::string& state, const std::string& keys, const RunOptions& opt) {
    std::string path = opt.other_user ? opt.other_user->program(program) : std::string(KELM_BIN_DIR) + "/" + program;
    std::string machine = "realtime=off,panel=off,state=" + state;
    if (!opt.machine.empty()) machine += "," + opt.machine;
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return;
    // A small console pipe: what the program writes past it waits for the test.
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    std::string err_path = kelm_test::temp_root() + "/kelm-state-err-XXXXXX";
    // The name is removed at once but the open descriptor keeps the file, so messages stay
    // readable after the child ends and nothing is left behind.
    err_ = mkstemp(err_path.data());
    unlink(err_path.c_str());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err_, 2);
        // The child must drop its copy of in[1] above all: while it held a write end of its own
        // input, it would never see that input end.
        for (int fd : {in[0], in[1], out[0], out[1], err_}) close(fd);
        if (opt.input_closed) close(0);
        if (opt.output_closed) close(1);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        unsetenv("KELM_RESUME_RAM");
        if (opt.file_size_limit) {
            // An ignored signal stays ignored across execv, as do the limits set here and the
            // alarm below.
            signal(SIGXFSZ, SIG_IGN);  // the refused write fails instead
            rlimit lim{rlim_t(opt.file_size_limit), rlim_t(opt.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (opt.open_files_limit) {
            close_range(3, ~0U, 0);  // whatever the test's runner left open counts too
            rlimit lim{rlim_t(opt.open_files_limit), rlim_t(opt.open_files_limit)};
            setrlimit(RLIMIT_NOFILE, &lim);
        }
        if (opt.other_user && opt.other_user->drops()) {
            if (!opt.other_user->library_dir().empty())
                setenv("LD_LIBRARY_PATH", opt.other_user->library_dir().c_str(), 1);
            // Status 126 means the change of user failed, 127 that execv did.
            if (!become_other_user()) _exit(126);
        }
        if (opt.wall_seconds) alarm(opt.wall_seconds);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : opt.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    // With the parent's write end gone, reading the console reports the end once the program has
    // exited.
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    if (!keys.empty() && write(in_, keys.data(), keys.size()) != ssize_t(keys.size())) {
        close(in_);
        in_ = -1;
    }
}

Running::~Running() {
    if (pid_ > 0) kill_now();
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

// The search covers all console text so far, so text that an earlier call already read matches at
// once without reading more.
bool Running::wait_for(const std::string& text) {
    time_t deadline = time(nullptr) + 60;
    while (out.find(text) == std::string::npos) {
        pollfd p{out_, POLLIN, 0};
        if (time(nullptr) > deadline || poll(&p, 1, 1000) < 0) return false;
        // A closed pipe sets revents too (POLLHUP); the read then returns 0 and the wait ends with
        // false.
        if (!p.revents) continue;
        // A little at a time: the program gets no further than the text needs.
        char buf[64];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, size_t(n));
    }
    return true;
}

// A child that had already exited still takes the signal as a zombie, but its status shows a
// normal exit, so the result is false. Clearing pid_ keeps a second call, or the destructor, from
// signalling a pid that may have been reused.
bool Running::kill_now() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
}

// The console is drained before waitpid because a program blocked on the full 4096-byte pipe would
// never exit. Death by a signal gives 128 plus its number: SIGALRM, 14, gives 142.
int Running::finish() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    char buf[4096];
    ssize_t n;
    while ((n = read(out_, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string Running::err() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    // pread leaves the file offset alone; the child shares that offset, and moving it would make
    // its next message land in the wrong place.
    for (off_t at = 0; (n = pread(err_, buf, sizeof buf, at)) > 0; at += n) s.append(buf, size_t(n));
    return s;
}

int run_to_end(const std::string& program, const std::string& state, const RunOptions& opt, std::string* err) {
    Running r(program, state, "", opt);
    int status = r.finish();
    if (err) *err = r.err();
    return status;
}

// The work runs in a forked copy, so what it changes in memory never reaches the test; only its
// effects on files do.
bool killed_after(const std::string& machine, const std::function<void()>& work) {
    int report[2];
    if (pipe(report)) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        auto c = sim::make_test_controller(machine);
        work();
        if (write(report[1], "w", 1) != 1) _exit(1);
        // The child stays here with the controller still alive, so no destructor gets to tidy up
        // or save before the kill.
        for (;;) pause();
    }
    // Otherwise a child that died before reporting would leave the read below waiting for ever on
    // the parent's own write end.
    close(report[1]);
    char c = 0;
    bool reported = read(report[0], &c, 1) == 1;
    close(report[0]);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    return reported && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target does
    // not.
    return lstat(path.c_str(), &st) == 0;
}

namespace {
uint32_t get32(const std::string& s, size_t at) {
    // Going through uint8_t stops a char above 0x7F from being sign-extended. Low byte first: 2C
    // 01 00 00 gives 300.
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
}  // namespace

bool nand_page(const std::string& image, uint32_t row, std::string* page) {
    if (image.size() < 24 || image.compare(0, 8, "KELMNAND") != 0) return false;
    // The word at 16 says how many 4-byte words follow it before the page count. With one such
    // word the count is at 24, the first record at 28 and the next at 560, each being a 4-byte row
    // and 528 bytes of page.
    size_t at = 20 + 4 * size_t(get32(image, 16));
    uint32_t count = get32(image, at);
    at += 4;
    bool found = false;
    // A record cut off by the end of the image is not read. The loop goes on after a match, so the
    // last record for a row wins; with no match *page is left as it was.
    for (uint32_t i = 0; i < count && at + 532 <= image.size(); ++i, at += 532)
        if (get32(image, at) == row) {
            *page = image.substr(at + 4, 528);
            found = true;
        }
    return found;
}

}  // namespace state_test
