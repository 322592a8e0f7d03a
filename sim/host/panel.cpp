#include "sim/host/panel.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "sim/chips/max7219.h"
#include "sim/chips/status_led.h"

namespace sim {

namespace {
constexpr uint64_t kMinGapNs = 33000000;
constexpr uint64_t kSizeCheckGapNs = 100000000;

// A run ended by a signal (Ctrl-C with piped keys, kill) gives the terminal its
// whole screen back too, then dies of the signal as it would have.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_old_actions[sizeof kEndSignals / sizeof kEndSignals[0]];
bool g_handlers_set = false;
int g_give_back_fd = -1;
char g_give_back[64];
volatile sig_atomic_t g_give_back_len = 0;

void on_end_signal(int sig) {
    if (g_give_back_len > 0) {
        ssize_t n = ::write(g_give_back_fd, g_give_back, size_t(g_give_back_len));
        (void)n;
    }
    for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i)
        if (kEndSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
    raise(sig);  // delivered at the old action once this returns
}

void give_back_on_signals(int fd, const std::string& text) {
    g_give_back_len = 0;
    if (text.size() > sizeof g_give_back) return;
    std::memcpy(g_give_back, text.data(), text.size());
    g_give_back_fd = fd;
    g_give_back_len = sig_atomic_t(text.size());
    if (g_handlers_set) return;
    g_handlers_set = true;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
        // A signal the run was started to ignore (nohup, a background job) stays ignored.
        sigaction(kEndSignals[i], nullptr, &g_old_actions[i]);
        if (g_old_actions[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &sa, nullptr);
    }
}
}  // namespace

Panel::Panel(Machine& m, const Max7219& display, const StatusLed& led, int fd, Style style)
    : m_(m), display_(display), led_(led), fd_(fd), style_(style) {}

void Panel::mark_dirty() {
    dirty_ = true;
    changed_at_ = m_.now();
}

std::string Panel::render(bool compact) const {
    const char* gap = compact ? " " : "  ";
    std::string s = led_.lit() ? "LED (*)" : "LED ( )";
    s += compact ? " [" : "  display [";
    for (int p = 1; p <= Max7219::kPositions; ++p) {
        uint8_t seg = display_.segments(p);
        s += Max7219::glyph(seg);
        if (seg & 0x80)
            s += '.';
        else if (p < Max7219::kPositions)
            s += ' ';
    }
    s += "]";
    s += gap;
    if (display_.display_test())
        s += "test";
    else if (display_.shutdown())
        s += "off";
    else
        s += "intensity " + std::to_string(display_.intensity());
    for (const auto& part : parts) s += gap + part();
    return s;
}

void Panel::put(const std::string& s) const {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

int Panel::rows() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 3) return ws.ws_row;
    return 24;
}

int Panel::cols() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 2) return ws.ws_col;
    return 80;
}

void Panel::poll() {
    // A terminal made larger or smaller gets its row again, also when nothing changes.
    if (style_ == Style::StatusLine && open_ && !dirty_) {
        uint64_t t = host_ns();
        if (t - last_size_check_ns_ >= kSizeCheckGapNs) {
            last_size_check_ns_ = t;
            if (rows() != rows_ || cols() != cols_) mark_dirty();
        }
    }
    // A frame or a pin change in progress waits for the next tick.
    if (!dirty_ || m_.now() - changed_at_ < kMs / 2) return;
    if (style_ == Style::StatusLine) {
        uint64_t t = host_ns();
        if (t - last_draw_ns_ < kMinGapNs) return;
        last_draw_ns_ = t;
    }
    draw();
}

void Panel::draw() {
    dirty_ = false;
    std::string text = render();
    if (style_ == Style::Lines) {
        if (text != last_) put("panel at " + std::to_string(changed_at_ / kMs) + " ms: " + text + "\n");
        last_ = text;
        return;
    }
    // ESC 7 / ESC 8 save and restore the cursor, so the console text goes on where it was.
    int n = rows();
    std::string s;
    if (!open_ || n != rows_) {
        // After a resize the terminal may have reset its scrolling region and
        // put the cursor on the new bottom row: the whole screen first.
        if (open_) s += "\0337\033[r\0338";
        // Make room below the cursor (index scrolls at the bottom, then back
        // up), then keep the console text to the rows above the panel.
        s += "\033D\033[1A";
        s += "\0337\033[1;" + std::to_string(n - 1) + "r\0338";
        open_ = true;
        rows_ = n;
        give_back_on_signals(fd_, give_back());
    }
    cols_ = cols();
    // A row longer than the terminal would wrap onto itself and hide its start;
    // the last column stays free, as some terminals scroll when it is written.
    std::string row = " " + text + " ";
    // A board's lamps do not fit an 80-column row in full: the short form first.
    if (row.size() > size_t(cols_ - 1)) row = " " + render(true) + " ";
    if (row.size() > size_t(cols_ - 1)) row.resize(size_t(cols_ - 1));
    s += "\0337\033[" + std::to_string(n) + ";1H\033[2K\033[7m" + row + "\033[0m\0338";
    put(s);
    last_ = text;
}

void Panel::close() {
    if (style_ == Style::Lines) {
        if (dirty_) draw();
        return;
    }
    if (!open_) return;
    g_give_back_len = 0;
    put(give_back());
    open_ = false;
    dirty_ = true;
}

std::string Panel::give_back() const { return "\0337\033[r\033[" + std::to_string(rows_) + ";1H\033[2K\0338"; }

}  // namespace sim
