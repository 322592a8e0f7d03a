#include "sim/panel.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "sim/max7219.h"
#include "sim/status_led.h"

namespace sim {

namespace {
constexpr uint64_t kMinGapNs = 33000000;
}  // namespace

Panel::Panel(Machine& m, const Max7219& display, const StatusLed& led, int fd, Style style)
    : m_(m), display_(display), led_(led), fd_(fd), style_(style) {}

void Panel::mark_dirty() {
    dirty_ = true;
    changed_at_ = m_.now();
}

std::string Panel::render() const {
    std::string s = led_.lit() ? "LED (*)  display [" : "LED ( )  display [";
    for (int p = 1; p <= Max7219::kPositions; ++p) {
        uint8_t seg = display_.segments(p);
        s += Max7219::glyph(seg);
        if (seg & 0x80)
            s += '.';
        else if (p < Max7219::kPositions)
            s += ' ';
    }
    s += "]";
    if (display_.display_test())
        s += "  test";
    else if (display_.shutdown())
        s += "  off";
    else
        s += "  intensity " + std::to_string(display_.intensity());
    for (const auto& part : parts) s += "  " + part();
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
        // Make room below the cursor (index scrolls at the bottom, then back
        // up), then keep the console text to the rows above the panel.
        if (!open_) s += "\033D\033[1A";
        s += "\0337\033[1;" + std::to_string(n - 1) + "r\0338";
        open_ = true;
        rows_ = n;
    }
    // A row longer than the terminal would wrap onto itself and hide its start;
    // the last column stays free, as some terminals scroll when it is written.
    std::string row = " " + text + " ";
    if (row.size() > size_t(cols() - 1)) row.resize(size_t(cols() - 1));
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
    put("\0337\033[r\033[" + std::to_string(rows_) + ";1H\033[2K\0338");
    open_ = false;
    dirty_ = true;
}

}  // namespace sim
