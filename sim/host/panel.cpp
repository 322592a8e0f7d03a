#include "sim/host/panel.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "sim/chips/max7219.h"
#include "sim/chips/status_led.h"
#include "sim/host/end_signals.h"

namespace sim {

namespace {
constexpr uint64_t kMinGapNs = 33000000;
constexpr uint64_t kSizeCheckGapNs = 100000000;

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
        // A run ended by a signal (Ctrl-C with piped keys, kill) gives the whole screen back too.
        give_back_screen_on_signals(fd_, give_back());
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
    put(give_back());
    give_back_screen_on_signals(fd_, "");
    open_ = false;
    dirty_ = true;
}

std::string Panel::give_back() const { return "\0337\033[r\033[" + std::to_string(rows_) + ";1H\033[2K\0338"; }

}  // namespace sim
