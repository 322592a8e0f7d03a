// A remote I/O module at the far end of a serial line, as a line end: it takes
// ASCII command lines ("$", "#", "%" or "@", two hex digits of its address,
// parameters, a two-digit checksum when its checksum is on, CR) at its own line
// rate, 8N1, and answers each command for its address with one line ("!" or ">",
// "?" for one it cannot carry out); lines for other addresses and lines with a
// wrong checksum get no answer. The kinds add their own commands and outputs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/wiring/line_ends.h"

namespace sim {

class RemoteModule : public LineEnd {
public:
    struct Config {
        uint8_t address = 0x01;
        uint8_t type = 0;
        uint8_t baud_code = 0x0A;  // 0x01 300 .. 0x0A 115200
        uint8_t format = 0x00;     // bit 6 checksum, bits 2-5 data format
    };
    // label: the port, for the lines that show the outputs; show_fd: where they go (-1: nowhere).
    RemoteModule(Machine& m, std::string label, const Config& cfg, int show_fd);

    void on_frame(const LineFrame& f) override;

    uint8_t address() const { return cfg_.address; }
    uint8_t type() const { return cfg_.type; }
    uint8_t baud_code() const { return cfg_.baud_code; }
    bool checksum() const { return cfg_.format & 0x40; }
    int data_format() const { return (cfg_.format >> 2) & 0x0F; }
    const LineFormat& line_format() const { return fmt_; }
    // Every line the module took (without its CR) and every answer it sent (with checksum, without CR).
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::string>& replies() const { return replies_; }
    // The lines of the outputs shown so far ("COM2 module 01 at 12 ms: ...").
    const std::vector<std::string>& shown() const { return shown_; }

    // Writes the module's name, address, rate and checksum mode where the outputs are shown.
    void announce();

    // Baud rate of a code, 0 for none; the code of a rate, 0 for none.
    static uint32_t baud_of_code(uint8_t code);
    static uint8_t code_of_baud(uint32_t baud);

protected:
    // The module's name, answered to "$AAM".
    virtual std::string name() const = 0;
    virtual bool takes_type(uint8_t type) const = 0;
    // A command for this module, checksum taken off: the answer without checksum and
    // CR, or nothing for a command the kind does not have (answered "?AA").
    virtual std::optional<std::string> command(const std::string& cmd) = 0;
    // The outputs in one line, e.g. "AO 0=+7.500 1=+0.000 2=+0.000 3=+0.000 V".
    virtual std::string outputs() const = 0;
    std::string hex_address() const;
    void show_outputs();  // after a change

    Machine& m_;

private:
    void take_line(const std::string& line);
    void answer(const std::string& text);
    void pump();
    void put(std::string line) const;

    struct Item {
        uint8_t byte = 0;
        Time at = 0;                       // not before
        std::optional<uint8_t> rate_code;  // instead of a byte: the line rate changes here
    };
    std::string label_;
    Config cfg_;
    LineFormat fmt_;
    int show_fd_;
    std::string line_;
    bool line_bad_ = false;
    std::deque<Item> out_;
    bool sending_ = false;
    bool wake_ = false;
    std::vector<std::string> lines_, replies_, shown_;
    std::string last_shown_;
};

// "module:ao|dio[:BAUD][:addr=HH][:cs][...]" (see the help of the line-end keys).
bool check_module_end(const std::string& setting);
std::unique_ptr<RemoteModule> make_module_end(Machine& m, const std::string& setting, const std::string& label,
                                              std::string* error, int show_fd = 2);

}  // namespace sim
