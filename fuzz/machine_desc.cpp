// The machine description (KELM_MACHINE, the launcher's options) on any text.
#include "sim/host/machine_desc.h"

#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    sim::MachineDesc d;
    std::string err;
    bool ok = d.apply(text, &err, sim::Source::Options);
    fuzz::require(ok || !err.empty(), "a refused setting is named");
    if (ok) {
        // What was accepted reads back as settings that are accepted again.
        sim::MachineDesc again;
        std::string normal = d.text();
        fuzz::require(again.apply(normal, &err), "the normalised description is accepted");
        fuzz::require(again.text() == normal, "the normalised description is stable");
        d.unfit();
        sim::check_parts(d, nullptr, &err);
    }
    int64_t n;
    sim::parse_number(text, &n);
    uint64_t ps;
    sim::parse_seconds(text, &ps);
    return 0;
}
