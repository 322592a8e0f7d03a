// A remote digital I/O module with 4, 8 or 16 output and as many input lines:
// "@AA" reads them (">" and the DO then the DI bits, two hex digits each for up to
// 8 lines, four for 16), "@AA" with two or four hex digits sets the outputs (">").
// Type code 0x40.
#pragma once

#include "sim/wiring/remote_module.h"

namespace sim {

class DioModule : public RemoteModule {
public:
    static constexpr uint8_t kType = 0x40;
    DioModule(Machine& m, std::string label, const Config& cfg, int channels, uint16_t di, int show_fd);
    uint16_t do_value() const { return do_; }
    void set_di(uint16_t v) { di_ = uint16_t(v & mask()); }
    int channels() const { return channels_; }

protected:
    std::string name() const override { return "DIO" + std::to_string(channels_); }
    bool takes_type(uint8_t type) const override { return type == kType; }
    std::optional<std::string> command(const std::string& cmd) override;
    std::string outputs() const override;

private:
    uint16_t mask() const { return uint16_t((1u << channels_) - 1); }
    int channels_;
    uint16_t do_ = 0, di_ = 0;
};

}  // namespace sim
