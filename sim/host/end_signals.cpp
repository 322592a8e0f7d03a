#include "sim/host/end_signals.h"

#include <errno.h>
#include <fcntl.h>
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

// What the terminal takes at once: a terminal nobody reads must not hold
// the run's end, so the rest is dropped. A terminal is opened anew for the
// writes, so that the flags of the description the shell shares stay as
// they are; anything else is made non-blocking just for the writes.
void put(int fd, const char* s, size_t n) {
    char path[32] = "/proc/self/fd/";
    char digits[12];
    int len = 0;
    for (unsigned v = unsigned(fd); len == 0 || v > 0; v /= 10) digits[len++] = char('0' + v % 10);
    size_t at = std::strlen(path);
    while (len > 0) path[at++] = digits[--len];
    path[at] = 0;
    termios t;
    int out = tcgetattr(fd, &t) == 0 ? ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    int flags = -1;
    if (out < 0) {
        flags = fcntl(fd, F_GETFL);
        if (flags < 0) return;
        if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    const int to = out >= 0 ? out : fd;
    while (n > 0) {
        ssize_t w = ::write(to, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        s += w;
        n -= size_t(w);
    }
    if (out >= 0)
        ::close(out);
    else if (!(flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, flags);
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
