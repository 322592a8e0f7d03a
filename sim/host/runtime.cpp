// Start-up of a program on the simulated controller: the machine from the
// program's default description, KELM_MACHINE and the launcher's options,
// then the program's main; a watchdog reset starts the program again with
// the RAM kept, as the controller's start-up would.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/boards/expansion_board.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/host/help.h"
#include "sim/host/setup_error.h"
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

[[noreturn]] void restart(sim::Controller& c) {
    // Keep the RAM (and what else a reset leaves standing) across the restart in a file the next image loads.
    std::string path = c.state_dir + "/.reset-ram-XXXXXX";
    std::vector<char> tmpl(path.begin(), path.end());
    tmpl.push_back(0);
    int fd = mkstemp(tmpl.data());
    const std::vector<uint8_t> image = sim::reset_image(c);
    bool kept = fd >= 0 && write(fd, image.data(), image.size()) == ssize_t(image.size());
    if (fd >= 0 && close(fd) != 0) kept = false;
    if (!kept) {
        std::fprintf(stderr, "kelm: cannot keep the RAM across the reset: %s\n", std::strerror(errno));
        if (fd >= 0) unlink(tmpl.data());
        std::_Exit(sim::stop_status(sim::StopReason::Fault, 0));
    }
    int resets = std::atoi(getenv(kResetsEnv) ? getenv(kResetsEnv) : "0") + 1;
    if (resets > kMaxResets) {
        unlink(tmpl.data());
        std::fprintf(stderr, "kelm: the controller reset %d times in a row; stopping\n", kMaxResets);
        std::_Exit(sim::stop_status(sim::StopReason::WatchdogReset, 0));
    }
    // On a terminal the console's line may be unfinished.
    std::fprintf(stderr, "%skelm: watchdog reset; the program starts again\n", isatty(2) ? "\r\n" : "");
    setenv(kResumeEnv, tmpl.data(), 1);
    setenv(kResetsEnv, std::to_string(resets).c_str(), 1);
    // The same run goes on: the state folder stays ours, with no moment unlocked.
    sim::keep_state_locks_across_exec();
    execv("/proc/self/exe", g_argv.data());
    std::fprintf(stderr, "kelm: restart after the reset failed: %s\n", std::strerror(errno));
    unlink(tmpl.data());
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

// The image the reset before this start kept; false when it is not whole.
bool load_kept(sim::Controller& c, const char* path) {
    std::vector<uint8_t> image;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            unlink(path);
            return n == 0 && sim::load_reset_image(c, image);
        }
        image.insert(image.end(), buf, buf + n);
    }
}

}  // namespace

int main(int argc, char** argv) {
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
            std::fprintf(stderr, "kelm: %s: the RAM kept across the reset cannot be read back from '%s'\n",
                         kelm_program_name, ram);
            ctl.reset();
            return sim::kStatusStateFile;
        }
        unsetenv(kResumeEnv);
    } else {
        unsetenv(kResetsEnv);
    }
    ctl->os->boot();
    if (uint64_t limit = 0; sim::parse_seconds(desc.get("time-limit", "0"), &limit) && limit > 0)
        m.schedule(sim::Time(limit), [&m] {
            m.os().drain_console();
            m.stop(sim::StopReason::TimeLimit, 0, "virtual time limit reached");
        });
    hal_exit(kelm_program_main(argc, argv));
}
