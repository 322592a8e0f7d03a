// A remote analog-output module with four channels: "#AAN" and a signed value
// in engineering units sets channel N (answer ">"); the type code gives the
// range (0x30 0..20 mA, 0x31 4..20 mA, 0x32 -10..+10 V, 0x33 0..+10 V).
#pragma once

#include <array>

#include "sim/wiring/remote_module.h"

namespace sim {

class AoModule : public RemoteModule {
public:
    static constexpr int kChannels = 4;
    AoModule(Machine& m, std::string label, const Config& cfg, int show_fd);
    double output(int channel) const { return out_[channel]; }
    static bool known_type(uint8_t type) { return type >= 0x30 && type <= 0x33; }

protected:
    std::string name() const override { return "AO4"; }
    bool takes_type(uint8_t type) const override { return known_type(type); }
    std::optional<std::string> command(const std::string& cmd) override;
    std::string outputs() const override;

private:
    std::array<double, kChannels> out_{};
};

}  // namespace sim
