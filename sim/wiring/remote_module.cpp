/*
 * Plays a remote module that answers text commands ended by a carriage return on a serial line.
 * on_frame() gathers a line, take_line() checks its checksum and address, handles the identity and
 * configuration commands itself and leaves the rest to command(). answer() queues the reply in
 * out_, and pump() sends that queue one frame at a time in virtual time. A change of baud rate
 * travels through the same queue, so it keeps its place behind the reply. make_module_end() builds
 * the module that a setting text describes.
 */
#include "sim/wiring/remote_module.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sim/wiring/ao_module.h"
#include "sim/wiring/dio_module.h"

namespace sim {

namespace {
constexpr Time kAnswerDelay = kMs;  // the module's own time to take a command in
// A command may have up to 64 characters before its carriage return, checksum digits included; a
// longer one is ignored whole.
constexpr size_t kLongestLine = 64;
// The place in this table plus one is the baud code, so code 6 is 9600; 0 is left free to mean no
// such rate.
constexpr uint32_t kBauds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hex digits at s[i], or -1.
int hex_byte(const std::string& s, size_t i) {
    // Callers may ask beyond the end of a short text: that gives -1, the same as a character that
    // is no hex digit.
    if (i + 2 > s.size()) return -1;
    int h = hex_value(s[i]), l = hex_value(s[i + 1]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Yields at least one field, even for empty text, so callers may read the first without a check.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(':', i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) return out;
        i = j + 1;
    }
}

bool parse_hex(const std::string& s, unsigned max, unsigned* out) {
    // Four digits at most keep the sum far from overflow; *out is untouched on failure.
    if (s.empty() || s.size() > 4) return false;
    unsigned v = 0;
    for (char c : s) {
        int d = hex_value(c);
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    if (v > max) return false;
    *out = v;
    return true;
}

bool parse_dec(const std::string& s, unsigned max, unsigned* out) {
    if (s.empty() || s.size() > 7) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

struct Setting {
    bool dio = false;
    RemoteModule::Config cfg;
    int channels = 8;
    unsigned di = 0;
};

// Reads texts such as "module:ao:9600:cs:addr=1F". Options come in any order and a repeated one
// overrides the earlier. On failure *s may be partly filled, and *why says what was wrong.
bool parse_setting(const std::string& text, Setting* s, std::string* why) {
    std::vector<std::string> f = split(text);
    if (f.size() < 2 || f[0] != "module" || (f[1] != "ao" && f[1] != "dio")) {
        *why = "a module is ao or dio";
        return false;
    }
    s->dio = f[1] == "dio";
    s->cfg.type = s->dio ? DioModule::kType : 0x32;
    bool have_di = false;
    for (size_t i = 2; i < f.size(); ++i) {
        const std::string& o = f[i];
        unsigned v = 0;
        // An option without '=' is all key and has an empty value, so a bare "addr" is refused by
        // parse_hex().
        std::string key = o.substr(0, o.find('=')),
                    val = o.find('=') == std::string::npos ? "" : o.substr(key.size() + 1);
        if (parse_dec(o, 4000000, &v)) {
            s->cfg.baud_code = RemoteModule::code_of_baud(v);
            if (!s->cfg.baud_code) {
                *why = "a module runs at 300, 600, 1200, ... 57600 or 115200 baud";
                return false;
            }
        } else if (o == "cs") {
            s->cfg.format |= 0x40;
        } else if (key == "addr" && val.size() <= 2 && parse_hex(val, 0xFF, &v)) {
            s->cfg.address = uint8_t(v);
        } else if (key == "type" && val.size() == 2 && parse_hex(val, 0xFF, &v) &&
                   (s->dio ? v == DioModule::kType : AoModule::known_type(uint8_t(v)))) {
            s->cfg.type = uint8_t(v);
        } else if (key == "fmt" && !s->dio && parse_dec(val, 15, &v)) {
            // Keeps the bit that "cs" sets, so both orders give the same result: fmt=2 with cs is
            // 0x48.
            s->cfg.format = uint8_t((s->cfg.format & 0x40) | (v << 2));
        } else if (key == "ch" && s->dio && parse_dec(val, 16, &v) && (v == 4 || v == 8 || v == 16)) {
            s->channels = int(v);
        } else if (key == "di" && s->dio && parse_hex(val, 0xFFFF, &v)) {
            s->di = v;
            have_di = true;
        } else {
            *why = "'" + o + "' is no setting of this module";
            return false;
        }
    }
    // Tested after the loop because ch= may follow di=. With 4 channels di=F passes, while di=1F
    // leaves a 1 after the shift and is refused.
    if (have_di && (s->di >> s->channels)) {
        *why = "di= has more lines than the module";
        return false;
    }
    return true;
}
}  // namespace

// The 0 for an unknown code also serves take_line() as its test of a requested rate.
uint32_t RemoteModule::baud_of_code(uint8_t code) { return code >= 1 && code <= 10 ? kBauds[code - 1] : 0; }

uint8_t RemoteModule::code_of_baud(uint32_t baud) {
    for (uint8_t c = 1; c <= 10; ++c)
        if (kBauds[c - 1] == baud) return c;
    return 0;
}

// The baud code must be 1 to 10: any other gives a baud of 0, by which the bit time cannot be
// divided.
RemoteModule::RemoteModule(Machine& m, std::string label, const Config& cfg, int show_fd)
    : m_(m), label_(std::move(label)), cfg_(cfg), show_fd_(show_fd) {
    fmt_.baud = baud_of_code(cfg_.baud_code);
}

std::string RemoteModule::hex_address() const { return hex2(cfg_.address); }

void RemoteModule::on_frame(const LineFrame& f) {
    LineFormat::Decoded d = fmt_.decode(f);
    if (d.brk || d.framing_error) {
        // The mark stays until the next carriage return. If the damaged frame was itself the
        // carriage return, the line after it is lost too.
        line_bad_ = true;  // the line in progress is lost
        return;
    }
    if (d.byte == 13) {
        if (!line_bad_) take_line(line_);
        line_.clear();
        line_bad_ = false;
        return;
    }
    if (line_.size() >= kLongestLine)
        line_bad_ = true;
    else
        line_.push_back(char(d.byte));
}

// The line is recorded as it came, before any check. A wrong checksum or another module's address
// gets silence; a command that is addressed here but not understood gets "?" and the address.
void RemoteModule::take_line(const std::string& line) {
    lines_.push_back(line);
    std::string cmd = line;
    if (checksum()) {
        // The last two characters are the low byte of the sum of those before them: "$012" adds up
        // to 0xB7, so the full command is "$012B7".
        int sum_digits = cmd.size() >= 2 ? hex_byte(cmd, cmd.size() - 2) : -1;
        if (sum_digits < 0) return;
        cmd.resize(cmd.size() - 2);
        unsigned sum = 0;
        for (char c : cmd) sum += uint8_t(c);
        if ((sum & 0xFF) != unsigned(sum_digits)) return;
    }
    if (cmd.size() < 3 || std::string("$#%@").find(cmd[0]) == std::string::npos) return;
    int addr = hex_byte(cmd, 1);
    if (addr != cfg_.address) return;
    std::string rest = cmd.substr(3);
    if (cmd[0] == '$' && rest == "2") {
        answer("!" + hex2(cfg_.address) + hex2(cfg_.type) + hex2(cfg_.baud_code) + hex2(cfg_.format));
        return;
    }
    if (cmd[0] == '$' && rest == "M") {
        answer("!" + hex2(cfg_.address) + name());
        return;
    }
    if (cmd[0] == '%') {
        // The eight digits are new address, type, baud code and format. A text that is too short
        // gives -1 for the missing pairs, and the size test refuses one that is too long.
        int nn = hex_byte(rest, 0), tt = hex_byte(rest, 2), cc = hex_byte(rest, 4), ff = hex_byte(rest, 6);
        if (rest.size() != 8 || nn < 0 || tt < 0 || cc < 0 || ff < 0 || !takes_type(uint8_t(tt)) ||
            !baud_of_code(uint8_t(cc)) || (ff & 0x83)) {
            answer("?" + hex2(cfg_.address));
            return;
        }
        // The answer goes out as the command came: old checksum, old rate.
        answer("!" + hex2(unsigned(nn)));
        cfg_.address = uint8_t(nn);
        cfg_.type = uint8_t(tt);
        cfg_.format = uint8_t(ff);
        // The new rate is only queued here. No pump() is needed: the answer's bytes are not due
        // until kAnswerDelay has passed, so they are still ahead of it and their sending will
        // reach it. Until then commands are also decoded at the old rate.
        if (cc != cfg_.baud_code) {
            cfg_.baud_code = uint8_t(cc);
            Item change;
            change.rate_code = uint8_t(cc);  // once the answer is out
            out_.push_back(change);
        }
        show_outputs();
        return;
    }
    std::optional<std::string> r = command(cmd);
    answer(r ? *r : "?" + hex2(cfg_.address));
}

void RemoteModule::answer(const std::string& text) {
    std::string full = text;
    // The sum covers the text without the carriage return: "!01" goes out as "!0182" and a
    // carriage return.
    if (checksum()) {
        unsigned sum = 0;
        for (char c : text) sum += uint8_t(c);
        full += hex2(sum);
    }
    replies_.push_back(full);
    full.push_back('\r');
    // Frames are encoded when they go out, at the rate of that moment.
    for (char c : full) {
        Item it;
        it.byte = uint8_t(c);
        it.at = m_.now() + kAnswerDelay;
        out_.push_back(it);
    }
    pump();
}

// May be called at any time: while a frame is on the line it does nothing, and the end of that
// frame calls it again.
void RemoteModule::pump() {
    while (!sending_ && !out_.empty()) {
        Item it = out_.front();
        // A rate entry carries no byte and takes no line time; it applies once every frame queued
        // before it has ended.
        if (it.rate_code) {
            out_.pop_front();
            fmt_.baud = baud_of_code(*it.rate_code);
            continue;
        }
        if (it.at > m_.now()) {
            // One wake-up is enough, since entries fall due in queue order; without the flag each
            // further call would book another.
            if (!wake_) {
                wake_ = true;
                m_.schedule(it.at, [this] {
                    wake_ = false;
                    pump();
                });
            }
            return;
        }
        if (!port_) {
            out_.pop_front();  // nobody on the line
            continue;
        }
        out_.pop_front();
        LineFrame f = fmt_.encode(it.byte);
        sending_ = true;
        // The port gets the frame when its last bit has passed, not when it starts.
        m_.schedule_in(f.duration(), [this, f] {
            sending_ = false;
            if (port_) port_->line_receive(f);
            pump();
        });
    }
}

void RemoteModule::show_outputs() {
    std::string text = outputs();
    // Compares the state alone, without time or address, so a command that changes no output
    // prints nothing.
    if (text == last_shown_) return;
    last_shown_ = text;
    std::string line =
        label_ + " module " + hex2(cfg_.address) + " at " + std::to_string(m_.now() / kMs) + " ms: " + text;
    shown_.push_back(line);
    put(line);
}

void RemoteModule::announce() {
    put(label_ + ": remote module " + name() + " at address " + hex2(cfg_.address) + ", " + std::to_string(fmt_.baud) +
        " baud 8N1, checksum " + (checksum() ? "on" : "off"));
}

// A negative descriptor turns the display off. A short write is continued; a failed one gives up
// the rest of the line without a report.
void RemoteModule::put(std::string line) const {
    if (show_fd_ < 0) return;
    line += isatty(show_fd_) ? "\r\n" : "\n";  // a terminal in raw mode needs its CR
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(show_fd_, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Needs no machine and builds nothing; the reason for a refusal is discarded, and
// make_module_end() finds it again.
bool check_module_end(const std::string& setting) {
    Setting s;
    std::string why;
    return parse_setting(setting, &s, &why);
}

std::unique_ptr<RemoteModule> make_module_end(Machine& m, const std::string& setting, const std::string& label,
                                              std::string* error, int show_fd) {
    Setting s;
    std::string why;
    if (!parse_setting(setting, &s, &why)) {
        *error = label + ": bad module '" + setting + "': " + why;
        return nullptr;
    }
    std::unique_ptr<RemoteModule> mod;
    if (s.dio)
        mod = std::make_unique<DioModule>(m, label, s.cfg, s.channels, uint16_t(s.di), show_fd);
    else
        mod = std::make_unique<AoModule>(m, label, s.cfg, show_fd);
    mod->announce();
    return mod;
}

}  // namespace sim
