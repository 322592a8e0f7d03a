#include "sim/wiring/line_ends.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/wiring/remote_module.h"

namespace sim {

namespace {
constexpr Time kPollPeriod = 500 * kUs;
constexpr size_t kHostBacklog = 4096;  // bytes taken from the host ahead of the line
constexpr uint64_t kEndStall = uint64_t(StreamEnd::kEndStallSeconds) * 1000000000;  // ns
// A client that has all its bytes may still close its side; a while for that.
constexpr uint64_t kClientClose = 500000000;    // ns
constexpr uint64_t kReaderRecheck = 100000000;  // ns

int parity_of(uint32_t v) { return __builtin_popcount(v) & 1; }

int parity_bit(char parity, uint32_t value) {
    switch (parity) {
        case 'E':
            return parity_of(value);
        case 'O':
            return parity_of(value) ^ 1;
        case 'M':
            return 1;
        default:
            return 0;
    }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool parse_uint(const std::string& s, uint32_t max, uint32_t* out) {
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

bool parse_frame(const std::string& s, LineFormat* f) {
    if (s.size() != 3 || s[0] < '5' || s[0] > '8' || (s[2] != '1' && s[2] != '2')) return false;
    char p = char(toupper(static_cast<unsigned char>(s[1])));
    if (!strchr("NEOMS", p)) return false;
    f->data = s[0] - '0';
    f->parity = p;
    f->stop = s[2] - '0';
    return true;
}

// Splits "a:b:c".
std::vector<std::string> fields(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(':', i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return out;
}

bool parse_format_fields(const std::vector<std::string>& f, size_t from, LineFormat* fmt) {
    if (f.size() > from + 2) return false;
    for (size_t i = from; i < f.size(); ++i) {
        uint32_t baud;
        if (parse_uint(f[i], 4000000, &baud) && baud >= 2) {
            fmt->baud = baud;
        } else if (!parse_frame(f[i], fmt)) {
            return false;
        }
    }
    return true;
}
}  // namespace

LineFrame LineFormat::encode(uint8_t byte) const {
    uint32_t v = byte & ((1u << data) - 1);
    if (parity != 'N') v |= uint32_t(parity_bit(parity, v)) << data;
    return make_frame(v, frame_bits(), stop, bit_time());
}

LineFormat::Decoded LineFormat::decode(const LineFrame& f) const {
    Received r = sample_frame(f, bit_time(), frame_bits());
    Decoded d;
    uint32_t v = r.data & ((1u << data) - 1);
    d.byte = uint8_t(v);
    d.brk = r.brk;
    d.framing_error = r.framing_error && !r.brk;
    if (parity != 'N') d.parity_error = int((r.data >> data) & 1) != parity_bit(parity, v);
    return d;
}

bool parse_line_format(const std::string& text, LineFormat* fmt) {
    LineFormat f = *fmt;
    if (!parse_format_fields(fields(text), 0, &f)) return false;
    *fmt = f;
    return true;
}

// ---- StreamEnd

StreamEnd::StreamEnd(Machine& m, std::string label, const LineFormat& fmt)
    : m_(m), label_(std::move(label)), fmt_(fmt) {}

StreamEnd::~StreamEnd() { close_fd(); }

void StreamEnd::close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void StreamEnd::connect(LinePort* port) {
    bool first = port_ == nullptr;
    LineEnd::connect(port);
    if (first) arm_poll();
    pump();
}

void StreamEnd::arm_poll() {
    m_.schedule_in(kPollPeriod, [this] {
        if (to_port_.size() < kHostBacklog) poll_host();
        write_out();
        arm_poll();
    });
}

void StreamEnd::take_from_host(const uint8_t* data, size_t n) {
    to_port_.insert(to_port_.end(), data, data + n);
    bytes_in_ += n;
    pump();
}

void StreamEnd::pump() {
    if (sending_ || !rts_ || !port_ || to_port_.empty()) return;
    if (pace_to_receiver && !port_->line_receiver_empty()) {
        if (!retry_scheduled_) {
            retry_scheduled_ = true;
            m_.schedule_in(100 * kUs, [this] {
                retry_scheduled_ = false;
                pump();
            });
        }
        return;
    }
    LineFrame f = fmt_.encode(to_port_.front());
    to_port_.pop_front();
    sending_ = true;
    m_.schedule_in(f.duration(), [this, f] {
        sending_ = false;
        if (port_) port_->line_receive(f);
        pump();
    });
}

void StreamEnd::on_rts(bool active) {
    rts_ = active;
    pump();
}

void StreamEnd::on_frame(const LineFrame& f) {
    LineFormat::Decoded d = fmt_.decode(f);
    if (d.brk) return;
    to_host_.push_back(d.byte);
    ++bytes_out_;
    // A host that lags is offered each further 256 bytes, not every byte.
    if (to_host_.size() % 256 == 0) write_out();
    if (to_host_.size() <= kHoldLimit) return;
    // Half the limit is room for a while, so that the machine does not stop at every byte.
    if (hold_for_reader && fd_ >= 0 && reader_there()) wait_for_reader(kHoldLimit / 2, 0);
    size_t over = to_host_.size() > kHoldLimit ? to_host_.size() - kHoldLimit : 0;
    to_host_.erase(to_host_.begin(), to_host_.begin() + long(over));
    drop(over);
}

void StreamEnd::write_out() {
    bool was_behind = !to_host_.empty();
    size_t room = to_host_.empty() ? 0 : host_room();
    while (fd_ >= 0 && !to_host_.empty() && room > 0) {
        uint8_t buf[4096];
        size_t n = 0;
        while (n < sizeof buf && n < to_host_.size() && n < room) {
            buf[n] = to_host_[n];
            ++n;
        }
        // A client gone is seen at its next poll, not as a signal.
        ssize_t w = socket_ ? ::send(fd_, buf, n, MSG_NOSIGNAL) : ::write(fd_, buf, n);
        if (w <= 0) break;
        to_host_.erase(to_host_.begin(), to_host_.begin() + w);
        room -= size_t(w);
    }
    // The reader has caught up: what it missed meanwhile is said once.
    if (was_behind && to_host_.empty() && dropped_) report_dropped("the far end did not read them in time");
}

bool StreamEnd::reader_there() {
    // Asked at every byte beyond the limit: the answer is kept for a while.
    uint64_t now = host_ns();
    if (!reader_checked_ || now - reader_checked_ >= kReaderRecheck) {
        reader_checked_ = now;
        reader_was_there_ = reader_connected();
    }
    return reader_was_there_;
}

bool StreamEnd::wait_for_reader(size_t target, uint64_t stall_ns) {
    uint64_t last_progress = host_ns();
    for (;;) {
        size_t before = to_host_.size();
        write_out();
        if (to_host_.size() <= target) return true;
        if (to_host_.size() < before) last_progress = host_ns();
        if (stall_ns && host_ns() - last_progress >= stall_ns) return false;
        if (fd_ < 0 || !reader_connected()) return false;
        if (!stall_ns && while_held) while_held();
        if (host_room() == 0) {
            // Writable or not, the host's side takes nothing more until its reader reads.
            usleep(1000);
            continue;
        }
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
}

void StreamEnd::drop(uint64_t n) {
    dropped_ += n;
    dropped_total_ += n;
}

void StreamEnd::give_up() {
    drop(to_host_.size());
    to_host_.clear();
    if (!dropped_) return;
    bool there = fd_ >= 0 && reader_connected();
    char why[64];
    std::snprintf(why, sizeof why, "the far end took nothing for %d s", kEndStallSeconds);
    report_dropped(there ? why : "nobody was there to read them");
}

void StreamEnd::report_dropped(const char* why) {
    // On a terminal in raw mode the console's line may be unfinished.
    const char* eol = isatty(2) ? "\r\n" : "\n";
    std::fprintf(stderr, "%s%s: %llu byte%s dropped: %s%s", isatty(2) ? "\r\n" : "", label_.c_str(),
                 static_cast<unsigned long long>(dropped_), dropped_ == 1 ? "" : "s", why, eol);
    std::fflush(stderr);
    dropped_ = 0;
}

void StreamEnd::flush() {
    write_out();
    if (!to_host_.empty() && fd_ >= 0 && reader_connected()) wait_for_reader(0, kEndStall);
}

void StreamEnd::end_of_run() {
    flush();
    give_up();
}

// ---- PtyEnd

PtyEnd::PtyEnd(Machine& m, std::string label, const LineFormat& fmt) : StreamEnd(m, std::move(label), fmt) {
    // Not handed on to the image a watchdog reset starts, which opens its own.
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        why_ = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    const char* name = ptsname(fd);
    path_ = name ? name : "";
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0) {
        termios t;
        if (tcgetattr(slave_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave_, TCSANOW, &t);
        }
    }
    set_nonblocking(fd);
    fd_ = fd;
    std::fprintf(stderr, "%s: pseudo-terminal %s\n", label_.c_str(), path_.c_str());
}

bool PtyEnd::reader_connected() {
    // The terminal hangs up once the last program on it has closed it; ours is one of them.
    if (slave_ >= 0) ::close(slave_);
    pollfd p{fd_, POLLOUT, 0};
    bool someone = fd_ >= 0 && ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    return someone;
}

size_t PtyEnd::host_room() {
    // A terminal's input queue in raw mode takes one byte less than its 4096.
    constexpr int kQueue = 4095;
    int unread = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &unread) != 0) return SIZE_MAX;
    return unread >= kQueue ? 0 : size_t(kQueue - unread);
}

uint64_t PtyEnd::take_unread() {
    if (slave_ < 0) return 0;
    set_nonblocking(slave_);
    // The kernel hands on what it holds in pieces: the queue is empty once it stays so.
    uint64_t n = 0;
    for (int empty_looks = 0; empty_looks < 3;) {
        uint8_t buf[4096];
        ssize_t r = ::read(slave_, buf, sizeof buf);
        if (r > 0) {
            n += uint64_t(r);
            empty_looks = 0;
        } else {
            ++empty_looks;
            usleep(2000);
        }
    }
    return n;
}

void PtyEnd::end_of_run() {
    if (reader_connected()) {
        flush();
        // Bytes just written reach the reader's queue a moment later, so the queue
        // counts as read once it stays empty.
        int unread = 0, before = -1, empty_looks = 0;
        uint64_t last_progress = host_ns();
        for (int look = 0; to_host_.empty() && empty_looks < 3 && slave_ >= 0; ++look) {
            if (ioctl(slave_, FIONREAD, &unread) != 0) break;
            empty_looks = unread == 0 ? empty_looks + 1 : 0;
            if (unread != before) last_progress = host_ns();
            before = unread;
            if (host_ns() - last_progress >= kEndStall) break;
            // A reader that goes leaves the rest to nobody.
            if (look % 20 == 19 && !reader_connected()) break;
            usleep(5000);
        }
    }
    drop(take_unread());
    give_up();
}

PtyEnd::~PtyEnd() {
    write_out();
    if (slave_ >= 0) ::close(slave_);
}

void PtyEnd::poll_host() {
    if (fd_ < 0) return;
    uint8_t buf[1024];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) take_from_host(buf, size_t(n));
}

// ---- TcpEnd

TcpEnd::TcpEnd(Machine& m, std::string label, uint16_t port, const LineFormat& fmt)
    : StreamEnd(m, std::move(label), fmt) {
    // Not handed on to the image a watchdog reset starts, which listens on the port again.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Segments of an Ethernet frame, not of the loopback's 64 KB: a client that reads a little
    // at a time opens its window again only once a segment's worth is free, and until then
    // the run's end would see it take nothing.
    int segment = 1460;
    if (s >= 0) setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    if (s < 0 || setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        why_ = std::strerror(errno);
        if (s >= 0) ::close(s);
        return;
    }
    set_nonblocking(s);
    socket_ = true;
    listen_fd_ = s;
    port_ = ntohs(a.sin_port);
    std::fprintf(stderr, "%s: listening on 127.0.0.1:%u\n", label_.c_str(), port_);
}

void TcpEnd::end_of_run() {
    if (fd_ < 0) poll_host();  // a client that came since the last look
    flush();
    // A client that took nothing for a while is still there: that is the reason given.
    if (fd_ >= 0 && !to_host_.empty()) give_up();
    if (fd_ >= 0) {
        // What the client's side has acknowledged is its own; the rest still travels.
        // Its unread bytes are read here meanwhile: left unread, they would turn the
        // close into a reset that costs the client the tail.
        int queued = 0, before = -1;
        uint64_t last_progress = host_ns();
        bool client_done = false;
        while (!client_done && ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0 &&
               host_ns() - last_progress < kEndStall) {
            if (queued != before) last_progress = host_ns();
            before = queued;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                uint8_t buf[1024];
                ssize_t n = ::read(fd_, buf, sizeof buf);
                client_done = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
            }
        }
        if (!client_done && queued > 0) {
            drop(uint64_t(queued));
            give_up();
        }
        // Then the end of the stream, and what the client still sends until it closes.
        shutdown(fd_, SHUT_WR);
        uint64_t start = host_ns();
        while (!client_done && host_ns() - start < kClientClose) {
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, int(kClientClose / 1000000));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            uint8_t buf[1024];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            client_done = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
        }
    }
    close_fd();
    give_up();
}

TcpEnd::~TcpEnd() {
    write_out();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

void TcpEnd::poll_host() {
    if (fd_ < 0 && listen_fd_ >= 0) {
        int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        set_nonblocking(c);
        fd_ = c;
    }
    if (fd_ < 0) return;
    uint8_t buf[1024];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        take_from_host(buf, size_t(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        close_fd();  // the client left; the next one may come
    }
}

// ---- settings

bool check_line_end(const std::string& setting) {
    std::vector<std::string> f = fields(setting);
    LineFormat fmt;
    if (f[0] == "none" || f[0] == "loopback") return f.size() == 1;
    if (f[0] == "module") return check_module_end(setting);
    if (f[0] == "pty") return parse_format_fields(f, 1, &fmt);
    if (f[0] == "tcp") {
        uint32_t port;
        return f.size() >= 2 && parse_uint(f[1], 65535, &port) && parse_format_fields(f, 2, &fmt);
    }
    return false;
}

std::unique_ptr<LineEnd> make_line_end(Machine& m, const std::string& setting, const std::string& label,
                                       std::string* error) {
    if (!check_line_end(setting)) {
        *error = label + ": bad line end '" + setting +
                 "' (takes none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|"
                 "module:ao|dio[:OPTIONS])";
        return nullptr;
    }
    std::vector<std::string> f = fields(setting);
    LineFormat fmt;
    if (f[0] == "none") return std::make_unique<NullEnd>();
    if (f[0] == "loopback") return std::make_unique<LoopbackEnd>();
    if (f[0] == "module") return make_module_end(m, setting, label, error);
    if (f[0] == "pty") {
        parse_format_fields(f, 1, &fmt);
        auto e = std::make_unique<PtyEnd>(m, label, fmt);
        if (!e->ok()) {
            *error = label + ": no pseudo-terminal could be opened: " + e->why();
            return nullptr;
        }
        return e;
    }
    uint32_t port = 0;
    parse_uint(f[1], 65535, &port);
    parse_format_fields(f, 2, &fmt);
    auto e = std::make_unique<TcpEnd>(m, label, uint16_t(port), fmt);
    if (!e->ok()) {
        *error = label + ": cannot listen on 127.0.0.1:" + f[1] + ": " + e->why();
        return nullptr;
    }
    return e;
}

}  // namespace sim
