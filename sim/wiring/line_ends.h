// Far ends of a serial line, for any port: nothing, a loopback plug, a host
// pseudo-terminal and a TCP socket on 127.0.0.1. The host ends turn frames into
// bytes at their own line format, so a port set to another rate sends them garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "sim/wiring/serial_line.h"

namespace sim {

// The far end's own setting: baud rate, data bits 5-8, parity N E O M S, stop bits 1-2.
struct LineFormat {
    uint32_t baud = 115200;
    int data = 8;
    char parity = 'N';
    int stop = 1;

    Time bit_time() const { return kSec / baud; }
    int frame_bits() const { return data + (parity == 'N' ? 0 : 1); }
    LineFrame encode(uint8_t byte) const;
    struct Decoded {
        uint8_t byte = 0;
        bool framing_error = false;
        bool parity_error = false;
        bool brk = false;
    };
    Decoded decode(const LineFrame& f) const;
};

// "115200", "9600:7E1" or "8N2" alone (115200 baud); false on anything else.
bool parse_line_format(const std::string& text, LineFormat* fmt);

// Nothing on the line: frames vanish, no frames come.
class NullEnd : public LineEnd {};

// A plug that ties TX to RX, RTS to CTS and DTR to DSR.
class LoopbackEnd : public LineEnd {
public:
    void on_frame(const LineFrame& f) override {
        if (port_) port_->line_receive(f);
    }
    void on_rts(bool active) override {
        if (port_) port_->line_cts(active);
    }
    void on_dtr(bool active) override {
        if (port_) port_->line_dsr(active);
    }
};

// A byte stream on a host file descriptor. Bytes from the host go out on the
// line one frame after the other, held while the port's RTS is inactive.
// Bytes for the host that it does not take at once wait in the end, up to a
// limit; beyond it the machine waits for a reader that is there (realtime off)
// or the oldest are dropped, and a drop is reported with its count.
class StreamEnd : public LineEnd {
public:
    // At the run's end, how long a far end may take nothing before the rest is given up.
    static constexpr int kEndStallSeconds = 10;
    // Bytes held for the host before the line waits or drops.
    static constexpr size_t kHoldLimit = 1u << 20;

    StreamEnd(Machine& m, std::string label, const LineFormat& fmt);
    ~StreamEnd() override;
    void connect(LinePort* port) override;
    void on_frame(const LineFrame& f) override;
    void on_rts(bool active) override;
    // Writes everything held for the host while a reader takes it, for as long as it
    // does not stall for kEndStallSeconds.
    void flush() override;
    // flush(), then reports what could not be written as dropped.
    void end_of_run() override;
    const LineFormat& format() const { return fmt_; }
    uint64_t bytes_in() const { return bytes_in_; }    // host to port
    uint64_t bytes_out() const { return bytes_out_; }  // port to host
    uint64_t bytes_dropped() const { return dropped_total_; }
    // Holds each byte until the port has taken the last one, as the console's
    // terminal does (the OS polls its console port).
    bool pace_to_receiver = false;
    // Realtime off: virtual time waits for a reader that is slow to take what is held,
    // rather than drop it. With realtime on the line cannot wait.
    bool hold_for_reader = false;
    // Called again and again while the machine is held so: what the host's side of the
    // run watches meanwhile (Ctrl-] on the terminal).
    std::function<void()> while_held;

protected:
    // Takes what the host has sent, if anything.
    virtual void poll_host() = 0;
    // How many more bytes the host's side may be given now.
    virtual size_t host_room() { return SIZE_MAX; }
    // Somebody is there at the host's side to read: a client on the socket, a
    // program on the pseudo-terminal.
    virtual bool reader_connected() = 0;
    void take_from_host(const uint8_t* data, size_t n);
    void write_out();
    void close_fd();
    // Writes until no more than `target` bytes are held; false when the reader is
    // not there or goes, or (for a nonzero `stall_ns`) takes nothing for that long.
    bool wait_for_reader(size_t target, uint64_t stall_ns);
    // Counts `n` more bytes as dropped.
    void drop(uint64_t n);
    // Drops what is still held and reports every byte dropped since the last report.
    void give_up();
    void report_dropped(const char* why);

    Machine& m_;
    std::string label_;
    LineFormat fmt_;
    int fd_ = -1;  // where bytes go to and come from
    bool socket_ = false;
    std::deque<uint8_t> to_host_;

private:
    void arm_poll();
    void pump();
    bool reader_there();

    std::deque<uint8_t> to_port_;
    bool sending_ = false;
    bool retry_scheduled_ = false;
    bool rts_ = true;
    uint64_t bytes_in_ = 0, bytes_out_ = 0;
    uint64_t dropped_ = 0, dropped_total_ = 0;  // not yet reported; all
    uint64_t reader_checked_ = 0;
    bool reader_was_there_ = false;
};

// A host pseudo-terminal in raw mode; its path is printed on standard error.
class PtyEnd : public StreamEnd {
public:
    PtyEnd(Machine& m, std::string label, const LineFormat& fmt);
    ~PtyEnd() override;
    const std::string& path() const { return path_; }
    bool ok() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }  // what failed, when not ok
    // Keeps the terminal open until the program on it has read what the kernel holds
    // for it: the kernel throws that away once the simulator's side closes.
    void end_of_run() override;

protected:
    void poll_host() override;
    bool reader_connected() override;
    // What the terminal's input queue has room for: the kernel is given no more than that, so
    // that what it holds shows in the queue, and a reader that takes a little at a time is
    // seen taking it (beyond the queue the kernel holds bytes where nothing counts them).
    size_t host_room() override;

private:
    // What the kernel holds for a reader, read out and counted.
    uint64_t take_unread();

    std::string path_, why_;
    int slave_ = -1;  // kept open so that a client may come and go
};

// A TCP socket listening on 127.0.0.1; one client at a time.
class TcpEnd : public StreamEnd {
public:
    TcpEnd(Machine& m, std::string label, uint16_t port, const LineFormat& fmt);
    ~TcpEnd() override;
    uint16_t port() const { return port_; }  // the bound port (chosen by the host for 0)
    bool ok() const { return listen_fd_ >= 0; }
    const std::string& why() const { return why_; }  // what failed, when not ok
    // Waits until the client's side has every byte, then closes the connection without a
    // reset that would cost it the tail.
    void end_of_run() override;

protected:
    void poll_host() override;
    bool reader_connected() override { return fd_ >= 0; }

private:
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::string why_;
};

// "none", "loopback", "pty[:BAUD[:FMT]]", "tcp:PORT[:BAUD[:FMT]]".
bool check_line_end(const std::string& setting);
// Builds the end a setting names; null with a message on failure.
std::unique_ptr<LineEnd> make_line_end(Machine& m, const std::string& setting, const std::string& label,
                                       std::string* error);

}  // namespace sim
