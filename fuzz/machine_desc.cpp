// The machine description (KELM_MACHINE, the launcher's options) on any text.
#include "sim/host/machine_desc.h"

#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"

namespace {
// A refused value is echoed: none of its bytes may drive the user's terminal.
bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    sim::MachineDesc d;
    std::string err;
    bool ok = d.apply(text, &err, sim::Source::Options);
    fuzz::require(ok || !err.empty(), "a refused setting is named");
    fuzz::require(ok || printable(err), "a refused setting is shown without control bytes");
    if (ok) {
        // What was accepted reads back as settings that are accepted again.
        sim::MachineDesc again;
        std::string normal = d.text();
        fuzz::require(again.apply(normal, &err), "the normalised description is accepted");
        fuzz::require(again.text() == normal, "the normalised description is stable");
        d.unfit();
        sim::check_parts(d, nullptr, &err);
    }
    // The same text as the launcher's options: a line is one setting, its value whole.
    sim::MachineDesc lines;
    err.clear();
    ok = lines.apply_lines(text, &err);
    fuzz::require(ok || (!err.empty() && printable(err)), "a refused option is named, without control bytes");
    for (size_t i = 0; ok && i < text.size();) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        size_t eq = line.find('=');
        if (!line.empty())
            fuzz::require(lines.get(line.substr(0, eq)) == line.substr(eq + 1), "a value is taken whole");
        i = j + 1;
    }
    int64_t n;
    sim::parse_number(text, &n);
    uint64_t ps;
    sim::parse_seconds(text, &ps);
    return 0;
}
