/*
 * Answers reads of the digital lines and sets the outputs from hex digits; do_ changes only after
 * the whole value has passed its checks.
 */
#include "sim/wiring/dio_module.h"

#include <cstdio>

namespace sim {

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

DioModule::DioModule(Machine& m, std::string label, const Config& cfg, int channels, uint16_t di, int show_fd)
    : RemoteModule(m, std::move(label), cfg, show_fd), channels_(channels) {
    // Goes through set_di() so that bits beyond the module's lines are dropped; channels_ must be
    // set by then.
    set_di(di);
}

std::optional<std::string> DioModule::command(const std::string& cmd) {
    if (cmd[0] != '@') return std::nullopt;
    // Skips "@AA"; cmd needs at least three characters, since substr throws on less.
    std::string data = cmd.substr(3);
    char b[16];
    // With 8 lines, outputs 0x05 and inputs 0xA0 read as ">05A0".
    if (data.empty()) {
        if (channels_ <= 8)
            std::snprintf(b, sizeof b, ">%02X%02X", do_, di_);
        else
            std::snprintf(b, sizeof b, ">%04X%04X", do_, di_);
        return std::string(b);
    }
    if (data.size() != 2 && data.size() != 4) return std::nullopt;
    unsigned v = 0;
    for (char c : data) {
        int d = hex_value(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + unsigned(d);
    }
    // With 4 lines the mask is 0x0F: "1F" is refused, while "000F" passes, as the value counts and
    // not the digits.
    if (v & ~unsigned(mask())) return std::nullopt;  // a line the module does not have
    do_ = uint16_t(v);
    show_outputs();
    return std::string(">");
}

std::string DioModule::outputs() const {
    char b[16];
    if (channels_ <= 4)
        std::snprintf(b, sizeof b, "DO=%X", do_ & 0xFu);
    else if (channels_ <= 8)
        std::snprintf(b, sizeof b, "DO=%02X", do_ & 0xFFu);
    else
        std::snprintf(b, sizeof b, "DO=%04X", unsigned(do_));
    return b;
}

}  // namespace sim
