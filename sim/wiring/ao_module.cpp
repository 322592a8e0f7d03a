/*
 * Takes set commands for four analog outputs and keeps the values in out_. A command is checked in
 * full, for form, channel, number and range, before a value is stored, so a refused one changes
 * nothing and yields nullopt.
 */
#include "sim/wiring/ao_module.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {
struct Range {
    double lo, hi;
    const char* unit;
};

Range range_of(uint8_t type) {
    switch (type) {
        case 0x30:
            return {0, 20, "mA"};
        case 0x31:
            return {4, 20, "mA"};
        case 0x33:
            return {0, 10, "V"};
        default:
            return {-10, 10, "V"};
    }
}

// A sign, digits with at most one point: "+07.500", "-3.25".
bool parse_value(const std::string& s, double* v) {
    // The sign is required, and the digit count turns away "+." before strtod sees it.
    if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return false;
    int points = 0, digits = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '.')
            ++points;
        else if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else
            return false;
    }
    if (points > 1 || digits == 0) return false;
    *v = std::strtod(s.c_str(), nullptr);
    return true;
}
}  // namespace

AoModule::AoModule(Machine& m, std::string label, const Config& cfg, int show_fd)
    : RemoteModule(m, std::move(label), cfg, show_fd) {}

std::optional<std::string> AoModule::command(const std::string& cmd) {
    // "#AAN" and the value; only the engineering-unit data format (0) is taken.
    if (cmd[0] != '#' || cmd.size() < 5 || data_format() != 0) return std::nullopt;
    // The size check guarantees this character and at least one after it. "#012+07.500" gives
    // channel 2 and 7.5; a character below '0' gives a negative channel and is refused.
    int ch = cmd[3] - '0';
    double v = 0;
    if (ch < 0 || ch >= kChannels || !parse_value(cmd.substr(4), &v)) return std::nullopt;
    Range r = range_of(type());
    if (v < r.lo || v > r.hi) return std::nullopt;
    out_[ch] = v == 0 ? 0.0 : v;  // no negative zero
    show_outputs();
    return std::string(">");
}

// Channels start at zero in each range, even 4..20 mA. The text reads like "AO 0=+0.000 1=+7.500"
// and so on, then the unit.
std::string AoModule::outputs() const {
    std::string s = "AO";
    for (int ch = 0; ch < kChannels; ++ch) {
        char b[32];
        std::snprintf(b, sizeof b, " %d=%+.3f", ch, out_[ch]);
        s += b;
    }
    return s + " " + range_of(type()).unit;
}

}  // namespace sim
