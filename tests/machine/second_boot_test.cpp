// A start-up after a reset in one process leaves every device as a fresh
// machine's start-up leaves it: whatever a program wrote into the registers
// before the reset is gone, on the processor and on every expansion board.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sim/boards/analog_board.h"
#include "sim/boards/dio_board.h"
#include "sim/boards/nand_board.h"
#include "sim/boards/sram_board.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "tests/support/machine_run.h"

using namespace sim;
namespace fs = std::filesystem;

namespace {

// A state folder of the test's own, in TMPDIR.
struct Folder {
    fs::path path;
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "kelm-boot-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

constexpr size_t kLatches = 0x18000;  // where the latches no bus read shows begin

// Every I/O port's byte as the bus reads it, then every even port's word, then
// the boards' write-only latches. A read may change a device (a receive FIFO
// pops), the same way on both machines.
std::vector<uint16_t> register_dump(Controller& c) {
    Machine& m = c.m();
    std::vector<uint16_t> d;
    d.reserve(kLatches + 4);
    for (uint32_t p = 0; p <= 0xFFFF; ++p) d.push_back(m.io_read(uint16_t(p), false));
    for (uint32_t p = 0; p <= 0xFFFF; p += 2) d.push_back(m.io_read(uint16_t(p), true));
    if (c.analog) d.push_back(c.analog->port_value());
    if (c.dio) d.push_back(c.dio->latch());
    if (c.nand) d.push_back(uint16_t(c.nand->latch() | c.nand->protect_register() << 8));
    if (c.sram) d.push_back(c.sram->page_register());
    return d;
}

std::string differences(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want) {
    std::string s;
    int shown = 0;
    for (size_t i = 0; i < got.size() && shown < 12; ++i) {
        if (got[i] == want[i]) continue;
        bool word = i > 0xFFFF;
        unsigned port = unsigned(word ? (i - 0x10000) * 2 : i);
        char line[96];
        if (i >= kLatches)
            std::snprintf(line, sizeof line, "\n  board latch %u: 0x%04X, fresh 0x%04X", unsigned(i - kLatches), got[i],
                          want[i]);
        else
            std::snprintf(line, sizeof line, "\n  %s 0x%04X: 0x%04X, fresh 0x%04X", word ? "word" : "byte", port,
                          got[i], want[i]);
        s += line;
        ++shown;
    }
    return s;
}

// What a program leaves behind: a value in every register of every device,
// and events of its own (frames going out, transfers, counts) under way.
void scribble(Machine& m, std::mt19937& rng) {
    m.set_iflag(false);  // nothing may jump through a vector the transfers wrote over
    // Twice: a board's register that a pin selects takes the second pass with the pins as the first left them.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t p = 0; p <= 0xFFFF; ++p) {
            uint32_t r = rng();
            m.io_write(uint16_t(p), uint16_t(r), (r >> 31) != 0);
        }
    m.run_until(m.now() + Time(rng() % 3000) * kUs);
}

class SecondBoot : public ::testing::TestWithParam<const char*> {};

TEST_P(SecondBoot, LeavesEveryDeviceAsAFreshMachineDoes) {
    // Timer 1's count and control and the power-save register kept their values through a second boot.
    const std::string desc = GetParam();
    auto with_state = [&](const Folder& f) { return desc + (desc.empty() ? "" : ",") + "state=" + f.path.string(); };
    Folder again_state;
    ASSERT_FALSE(again_state.path.empty());
    auto again = make_test_controller(with_state(again_state));
    std::mt19937 rng(16);
    for (int boot = 2; boot <= 20; ++boot) {
        SCOPED_TRACE("boot " + std::to_string(boot));
        again->m().make_current();
        scribble(again->m(), rng);
        again->os->boot();
        kelm_test::run_for(2 * kMs);
        std::vector<uint16_t> got = register_dump(*again);

        // The fresh machine starts from what the memories hold now (SRAM, flash, NAND).
        Folder fresh_state;
        ASSERT_FALSE(fresh_state.path.empty());
        for (const auto& e : fs::directory_iterator(again_state.path))
            if (e.path().filename() != ".lock") fs::copy(e.path(), fresh_state.path / e.path().filename());
        std::vector<uint16_t> want;
        {
            auto fresh = make_test_controller(with_state(fresh_state));
            kelm_test::run_for(2 * kMs);
            want = register_dump(*fresh);
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << differences(got, want);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, SecondBoot,
                         ::testing::Values("", "clock=80", "board=q725,dio-loop=on", "board=q723", "board=q962",
                                           "board=q961,enc-board=old", "board=q237", "board=q404", "board=q239",
                                           "board=q850", "board=q857"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             if (n.empty()) return std::string("Plain");
                             std::string s;
                             for (char ch : n)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) s += ch;
                             return s;
                         });

}  // namespace
