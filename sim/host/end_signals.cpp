#include "sim/host/end_signals.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

// A signal that ends a run says so; a fault happens again at the old action
// on return; abort is sent again, as an ending signal is.
enum class Kind { End, Abort, Fault };
struct Watched {
    int sig;
    const char* name;
    Kind kind;
};
constexpr Watched kWatched[] = {
    {SIGINT, "SIGINT", Kind::End},   {SIGQUIT, "SIGQUIT", Kind::End},   {SIGTERM, "SIGTERM", Kind::End},
    {SIGHUP, "SIGHUP", Kind::End},   {SIGABRT, "SIGABRT", Kind::Abort}, {SIGSEGV, "SIGSEGV", Kind::Fault},
    {SIGBUS, "SIGBUS", Kind::Fault}, {SIGFPE, "SIGFPE", Kind::Fault},   {SIGILL, "SIGILL", Kind::Fault},
};
constexpr size_t kCount = sizeof kWatched / sizeof kWatched[0];
struct sigaction g_old[kCount];
bool g_installed = false;
bool g_err_tty = false;

int g_screen_fd = -1;
char g_screen[96];
volatile sig_atomic_t g_screen_len = 0;
termios g_tty;
volatile sig_atomic_t g_tty_set = 0;

void put(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void on_signal(int sig) {
    int saved_errno = errno;
    if (g_screen_len > 0) {
        put(g_screen_fd, g_screen, size_t(g_screen_len));
        g_screen_len = 0;
    }
    if (g_tty_set) {
        tcsetattr(0, TCSANOW, &g_tty);
        g_tty_set = 0;
    }
    for (size_t i = 0; i < kCount; ++i) {
        if (kWatched[i].sig != sig) continue;
        if (kWatched[i].kind == Kind::End) {
            // On a terminal the console's line may be unfinished; its settings
            // are back, so a line feed starts a new line.
            char line[64] = "\nkelm: ended by ";
            std::strcat(line, kWatched[i].name);
            std::strcat(line, "\n");
            const char* text = g_err_tty ? line : line + 1;
            put(2, text, std::strlen(text));
        }
        sigaction(sig, &g_old[i], nullptr);
        // Sent again, it is delivered at the old action once this returns.
        if (kWatched[i].kind != Kind::Fault) raise(sig);
    }
    errno = saved_errno;
}

void install() {
    if (g_installed) return;
    g_installed = true;
    g_err_tty = isatty(2);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // A second signal while the terminal is given back waits for the first to end the run.
    for (const Watched& w : kWatched)
        if (w.kind == Kind::End) sigaddset(&sa.sa_mask, w.sig);
    for (size_t i = 0; i < kCount; ++i) {
        sigaction(kWatched[i].sig, nullptr, &g_old[i]);
        // A signal the run was started to ignore (nohup, a background job) stays ignored.
        if (g_old[i].sa_handler != SIG_IGN) sigaction(kWatched[i].sig, &sa, nullptr);
    }
}

}  // namespace

void give_back_screen_on_signals(int fd, const std::string& text) {
    g_screen_len = 0;
    if (text.empty() || text.size() > sizeof g_screen) return;
    std::memcpy(g_screen, text.data(), text.size());
    g_screen_fd = fd;
    g_screen_len = sig_atomic_t(text.size());
    install();
}

void give_back_terminal_on_signals(const termios* saved) {
    g_tty_set = 0;
    if (!saved) return;
    g_tty = *saved;
    g_tty_set = 1;
    install();
}

}  // namespace sim
