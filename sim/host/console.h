// Far ends of the console line (COM1): the user's terminal on standard input
// and output, or a script of keys with the text captured, for tests. Keys are
// typed one at a time: the next goes out when the port has taken the last one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/wiring/serial_line.h"

namespace sim {

class ConsoleEnd : public LineEnd {
public:
    explicit ConsoleEnd(Machine& m, uint32_t baud = 115200);
    void on_frame(const LineFrame& f) override;
    // True when no key is left to type and none will come.
    virtual bool input_ended() const = 0;
    // The program waits for a key and none is on the way: a far end that can
    // block until one comes does so here.
    virtual void wait_for_key() {}
    // Called every tick: a far end that watches the host does so here.
    virtual void poll() {}
    // Gap in virtual time before each scripted key.
    Time key_delay = 0;

protected:
    virtual void emit(uint8_t c) = 0;  // a character for the user
    virtual bool next_key(uint8_t* c) = 0;
    void pump();  // offer the next key when the line and the port are free

    Machine& m_;
    Time bit_time_;
    bool sending_ = false;
    bool pump_scheduled_ = false;
};

// Keys from a string, output into a string.
class ScriptConsole : public ConsoleEnd {
public:
    ScriptConsole(Machine& m, std::string keys = {}, uint32_t baud = 115200);
    void type(const std::string& keys);
    bool input_ended() const override { return keys_.empty() && !sending_; }
    std::string output;  // everything the port sent, as received at 115200 8N1
    void connect(LinePort* port) override;

protected:
    void emit(uint8_t c) override { output.push_back(char(c)); }
    bool next_key(uint8_t* c) override;

private:
    std::deque<uint8_t> keys_;
};

// The host terminal: raw mode when standard input is a terminal, from the run's
// first tick or console character (restored at exit), paced polling; piped
// input is read one byte at a time as needed.
class HostConsole : public ConsoleEnd {
public:
    explicit HostConsole(Machine& m, uint32_t baud = 115200);
    ~HostConsole() override;
    bool input_ended() const override { return eof_ && !sending_ && typed_.empty(); }
    bool interactive() const { return tty_; }
    void connect(LinePort* port) override;
    void flush() override;
    void wait_for_key() override;
    void restore_terminal();
    // Polls standard input (interactive mode); called every virtual millisecond.
    void poll() override;
    // The key that leaves the simulator from a terminal (Ctrl-]).
    static constexpr uint8_t kQuitKey = 0x1D;

protected:
    void emit(uint8_t c) override;
    bool next_key(uint8_t* c) override;

private:
    bool tty_ = false;
    // Standard output is a terminal: the console text goes out as it comes, so
    // that lines others write there (a module's outputs) fall after the
    // console text written before them.
    bool out_tty_ = false;
    bool raw_started_ = false;
    void start_raw();
    bool eof_ = false;
    bool reader_gone_ = false;  // standard output's reader has closed it
    bool leaving_ = false;
    std::deque<uint8_t> typed_;  // keys read from the terminal, not yet on the line
    std::string out_;
};

}  // namespace sim
