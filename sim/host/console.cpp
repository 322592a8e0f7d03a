#include "sim/host/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sim/host/end_signals.h"

namespace sim {

ConsoleEnd::ConsoleEnd(Machine& m, uint32_t baud) : m_(m), bit_time_(kSec / baud) {}

void ConsoleEnd::on_frame(const LineFrame& f) {
    Received r = sample_frame(f, bit_time_, 8);
    if (!r.brk) emit(uint8_t(r.data));
}

void ConsoleEnd::pump() {
    if (sending_ || !port_) return;
    if (!port_->line_receiver_empty()) {
        // The last key is still in the port: look again a little later.
        if (!pump_scheduled_) {
            pump_scheduled_ = true;
            m_.schedule_in(200 * kUs, [this] {
                pump_scheduled_ = false;
                pump();
            });
        }
        return;
    }
    uint8_t c;
    if (!next_key(&c)) return;
    sending_ = true;
    LineFrame f = make_frame(c, 8, 1, bit_time_);
    m_.schedule_in(key_delay + f.duration(), [this, f] {
        sending_ = false;
        if (port_) port_->line_receive(f);
        pump();
    });
}

ScriptConsole::ScriptConsole(Machine& m, std::string keys, uint32_t baud) : ConsoleEnd(m, baud) {
    keys_.assign(keys.begin(), keys.end());
}

void ScriptConsole::connect(LinePort* port) {
    ConsoleEnd::connect(port);
    pump();
}

void ScriptConsole::type(const std::string& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    pump();
}

bool ScriptConsole::next_key(uint8_t* c) {
    if (keys_.empty()) return false;
    *c = keys_.front();
    keys_.pop_front();
    return true;
}

namespace {
termios g_saved;
bool g_raw = false;
void restore_tty() {
    give_back_terminal_on_signals(nullptr);
    if (g_raw) tcsetattr(0, TCSANOW, &g_saved);
    g_raw = false;
}
}  // namespace

HostConsole::HostConsole(Machine& m, uint32_t baud) : ConsoleEnd(m, baud) {
    tty_ = isatty(0);
    out_tty_ = isatty(1);
}

void HostConsole::start_raw() {
    raw_started_ = true;
    if (tcgetattr(0, &g_saved) != 0) return;
    termios raw = g_saved;
    cfmakeraw(&raw);
    // cfmakeraw also turns output processing off: line ends pass as written.
    tcsetattr(0, TCSANOW, &raw);
    g_raw = true;
    std::atexit(restore_tty);
    // A run killed, or a fault of the simulator, gives the terminal back too.
    give_back_terminal_on_signals(&g_saved);
}

HostConsole::~HostConsole() {
    flush();
    restore_terminal();
}

void HostConsole::restore_terminal() { restore_tty(); }

void HostConsole::connect(LinePort* port) {
    ConsoleEnd::connect(port);
    pump();
}

void HostConsole::emit(uint8_t c) {
    // Nobody reads the console any more: end the run as the user leaving would,
    // so that the memories are still saved.
    if (reader_gone_ && !leaving_) {
        leaving_ = true;
        m_.stop(StopReason::UserQuit, 0, "");
    }
    if (tty_ && !raw_started_) start_raw();
    out_.push_back(char(c));
    // On a terminal each character goes out as it comes when the run is paced
    // to the wall clock, each line end when it runs as fast as it can.
    if ((out_tty_ && (tty_ || c == '\r' || c == '\n')) || out_.size() >= 4096) flush();
}

void HostConsole::flush() {
    size_t done = 0;
    while (done < out_.size()) {
        ssize_t n = ::write(1, out_.data() + done, out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard output shared with a non-blocking reader's end: wait until it takes more.
            pollfd p{1, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
            continue;
        }
        if (n < 0 && errno == EPIPE) reader_gone_ = true;
        if (n <= 0) break;
        done += size_t(n);
    }
    out_.clear();
}

bool HostConsole::next_key(uint8_t* c) {
    if (!typed_.empty()) {
        *c = typed_.front();
        typed_.pop_front();
        return true;
    }
    if (eof_ || tty_) return false;
    // Piped keys are taken as they come; a key not there yet is looked for
    // again at the next tick, or waited for while the program waits in Getch.
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    ssize_t n = ::read(0, c, 1);
    if (n != 1) {
        eof_ = true;
        return false;
    }
    return true;
}

void HostConsole::wait_for_key() {
    if (tty_ || eof_ || sending_ || !typed_.empty()) return;
    // Whoever feeds the keys may wait for what we printed so far.
    flush();
    pollfd p{0, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    pump();
}

void HostConsole::poll() {
    flush();  // piped output too, so a run that never ends still shows its text
    if (!tty_) {
        pump();
        return;
    }
    // Raw from the first tick or the first character on: what the simulator
    // prints while it sets the machine up (a pseudo-terminal's path, a
    // socket's port) still gets its CR.
    if (!raw_started_) start_raw();
    // Everything typed is taken from the terminal at once, so that Ctrl-] is
    // seen also behind keys the program has not read; they go out one by one.
    pollfd p{0, POLLIN, 0};
    if (typed_.size() < 4096 && ::poll(&p, 1, 0) > 0) {
        uint8_t buf[64];
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) eof_ = true;
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t c = buf[i];
            if (c == kQuitKey) m_.stop(StopReason::UserQuit, 0, "");
            // The terminal's erase key (DEL on most) is the controller's Backspace, 8.
            if (g_raw && c != 0 && c == g_saved.c_cc[VERASE]) c = 8;
            typed_.push_back(c);
        }
    }
    pump();
}

}  // namespace sim
