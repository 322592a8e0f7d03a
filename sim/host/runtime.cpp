// Start-up of a program on the simulated controller: the machine from the
// program's default description, KELM_MACHINE and the launcher's options,
// then the program's main; a watchdog reset starts the program again with
// the RAM kept, as the controller's start-up would.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/boards/expansion_board.h"
#include "sim/firmware/os.h"
#include "sim/host/build_lock.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/host/help.h"
#include "sim/host/setup_error.h"
#include "sim/host/standard_fds.h"
#include "sim/host/state_lock.h"

extern const char kelm_program_name[];
extern const char kelm_default_machine[];
extern const char kelm_program_about[];
extern const char kelm_program_keys[];
int kelm_program_main(int argc, char** argv);

namespace {

sim::Controller* g_ctl = nullptr;
std::vector<char*> g_argv;

constexpr const char* kResumeEnv = "KELM_RESUME_RAM";
constexpr const char* kResetsEnv = "KELM_RESETS";
constexpr int kMaxResets = 1000;

void finish(sim::Controller& c) {
    c.save();
    if (c.console) c.console->flush();
    c.end_lines();
    if (auto* host = dynamic_cast<sim::HostConsole*>(c.console)) host->restore_terminal();
    std::fflush(stdout);
}

// What a watchdog reset hands to the restarted image goes in memory that only
// that image inherits, never in a file: nothing is left behind by a kill, no
// room is needed on a disk, and no variable names a file to read or remove.
// It holds the virtual time run since the first start, then the reset's image.
constexpr const char* kKeptName = "kelm-reset-ram";
constexpr int kKeptSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// Virtual time the images before this one ran.
sim::Time g_elapsed_before = 0;

[[noreturn]] void cannot_keep(int err) {
    const char* why =
        err == EMFILE || err == ENFILE ? "no descriptor free to carry it over" : "no memory to carry it over";
    std::fprintf(stderr, "kelm: cannot keep the RAM across the reset: %s (%s)\n", why, std::strerror(err));
    std::_Exit(sim::stop_status(sim::StopReason::Fault, 0));
}

[[noreturn]] void restart(sim::Controller& c) {
    int resets = std::atoi(getenv(kResetsEnv) ? getenv(kResetsEnv) : "0") + 1;
    if (resets > kMaxResets) {
        std::fprintf(stderr, "kelm: the controller reset %d times in a row; stopping\n", kMaxResets);
        std::_Exit(sim::stop_status(sim::StopReason::WatchdogReset, 0));
    }
    // The restarted image loads the simulator anew: one another build has put in
    // its place would not be the one this image's RAM and program were made with.
    if (sim::simulator_replaced()) {
        std::fprintf(stderr,
                     "%skelm: the simulator was rebuilt during the run, so the program cannot start again "
                     "after the watchdog reset; run it again\n",
                     isatty(2) ? "\r\n" : "");
        std::_Exit(sim::stop_status(sim::StopReason::Fault, 0));
    }
    const sim::Time elapsed = g_elapsed_before + c.m().now();
    std::vector<uint8_t> kept(sizeof elapsed);
    std::memcpy(kept.data(), &elapsed, sizeof elapsed);
    const std::vector<uint8_t> image = sim::reset_image(c);
    kept.insert(kept.end(), image.begin(), image.end());
    // Without close-on-exec: the restarted image inherits it.
    int fd = memfd_create(kKeptName, MFD_ALLOW_SEALING);
    if (fd < 0) cannot_keep(errno);
    for (size_t done = 0; done < kept.size();) {
        ssize_t n = write(fd, kept.data() + done, kept.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) cannot_keep(n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
    if (fcntl(fd, F_ADD_SEALS, kKeptSeals) != 0) cannot_keep(errno);
    // On a terminal the console's line may be unfinished.
    std::fprintf(stderr, "%skelm: watchdog reset; the program starts again\n", isatty(2) ? "\r\n" : "");
    setenv(kResumeEnv, std::to_string(fd).c_str(), 1);
    setenv(kResetsEnv, std::to_string(resets).c_str(), 1);
    // The same run goes on: the state folder stays ours, with no moment unlocked.
    sim::keep_state_locks_across_exec();
    execv("/proc/self/exe", g_argv.data());
    std::fprintf(stderr, "kelm: restart after the reset failed: %s\n", std::strerror(errno));
    std::_Exit(sim::stop_status(sim::StopReason::Fault, 0));
}

void on_stop(sim::StopReason r, int status, const std::string& msg) {
    sim::Controller& c = *g_ctl;
    finish(c);
    if (r == sim::StopReason::WatchdogReset && c.desc.get("on-reset", "restart") == "restart") restart(c);
    // On a terminal the console's line may be unfinished ("> kelm: console input ended").
    if (!msg.empty())
        std::fprintf(stderr, "%s%s%s\n", isatty(2) ? "\r\n" : "",
                     r == sim::StopReason::Exit ? "" : "kelm: ", msg.c_str());
    std::fflush(stderr);
    std::_Exit(sim::stop_status(r, status));
}

// What the reset before this start handed over, by the number of the
// descriptor it is on; false unless that is the sealed memory the reset made
// and it is whole. The descriptor is closed once taken.
bool load_kept(sim::Controller& c, const char* number) {
    int fd = 0;
    for (const char* p = number; *p; ++p) {
        if (*p < '0' || *p > '9' || fd > 100000) return false;
        fd = fd * 10 + (*p - '0');
    }
    struct stat st;
    if (!*number || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_GET_SEALS) != kKeptSeals) return false;
    char link[64];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t len = readlink(proc.c_str(), link, sizeof link - 1);
    const std::string want = std::string("/memfd:") + kKeptName + " (deleted)";
    if (len < 0 || std::string(link, size_t(len)) != want) return false;
    sim::Time elapsed = 0;
    std::vector<uint8_t> image(size_t(st.st_size) > sizeof elapsed ? size_t(st.st_size) - sizeof elapsed : 0);
    if (size_t(st.st_size) != sizeof elapsed + image.size() ||
        pread(fd, &elapsed, sizeof elapsed, 0) != sizeof elapsed ||
        pread(fd, image.data(), image.size(), sizeof elapsed) != ssize_t(image.size()))
        return false;
    close(fd);
    g_elapsed_before = elapsed;
    return sim::load_reset_image(c, image);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed input reads as ended, a closed output as its reader gone.
    if (sim::fill_closed_standard_fds() < 0) {
        std::fprintf(stderr, "kelm: %s: cannot stand in for a closed standard input or output: %s\n", kelm_program_name,
                     std::strerror(errno));
        return sim::stop_status(sim::StopReason::Fault, 0);
    }
    g_argv.assign(argv, argv + argc);
    // A console reader that goes away ends the run through the console, memories saved.
    signal(SIGPIPE, SIG_IGN);
    g_argv.push_back(nullptr);

    if (getenv("KELM_KEYS")) {
        sim::print_keys(stdout);
        return 0;
    }
    if (getenv("KELM_BOARDS")) {
        for (const sim::BoardDef& b : sim::expansion_boards()) std::printf("  %-10s %s\n", b.name, b.help);
        return 0;
    }
    if (getenv("KELM_HELP")) {
        sim::print_program_help(stdout, kelm_program_name, kelm_program_about, kelm_default_machine, kelm_program_keys);
        return 0;
    }
    sim::MachineDesc desc;
    std::string err;
    // After a watchdog reset the same warnings would only repeat.
    std::string who = std::string("kelm: ") + kelm_program_name;
    // The launcher hands its options over in KELM_OPTIONS, apart from the user's KELM_MACHINE.
    if (!sim::load_machine(&desc, kelm_default_machine, getenv("KELM_OPTIONS"),
                           getenv(kResumeEnv) ? nullptr : who.c_str(), &err)) {
        std::fprintf(stderr, "%s: %s\n", who.c_str(), err.c_str());
        return 64;
    }
    std::unique_ptr<sim::Controller> ctl;
    try {
        ctl = sim::build_controller(desc);
    } catch (const sim::SetupError& e) {
        std::fprintf(stderr, "kelm: %s: %s\n", kelm_program_name, e.what());
        return e.status;
    }
    g_ctl = ctl.get();
    sim::Machine& m = ctl->m();
    m.stop_handler = on_stop;
    m.make_current();
    if (const char* ram = getenv(kResumeEnv)) {
        if (!load_kept(*ctl, ram)) {
            std::fprintf(stderr,
                         "kelm: %s: the RAM kept across the reset cannot be read back (%s=%s does not name the "
                         "memory a reset handed over)\n",
                         kelm_program_name, kResumeEnv, ram);
            ctl.reset();
            return sim::kStatusStateFile;
        }
        unsetenv(kResumeEnv);
    } else {
        unsetenv(kResetsEnv);
    }
    ctl->os->boot();
    // The limit counts from the first start, across watchdog resets.
    if (uint64_t limit = 0; sim::parse_seconds(desc.get("time-limit", "0"), &limit) && limit > 0)
        m.schedule(std::max(m.now(), limit > g_elapsed_before ? sim::Time(limit) - g_elapsed_before : 0),
                   [&m] { m.os().end_run(sim::StopReason::TimeLimit, 0, "virtual time limit reached"); });
    hal_exit(kelm_program_main(argc, argv));
}
