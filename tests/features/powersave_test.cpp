// powersave: the divisor switch, the idle and save patterns, register 0xFFF0
// and COM1's RTS while the host holds CTS off, the key held until CTS
// returns, and the program's own watchdog refresh while the OS's is off.
// The program runs in-process so that a test can look at the devices while it
// saves; the built program is run once as the user starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/max7219.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/processor/cpu_control.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_serial.h"
#include "sim/processor/processor_watchdog.h"
#include "tests/support/program_harness.h"

#define main powersave_main
#include "demos/features/powersave.cpp"
#include "tests/support/library_reset.h"
#undef main

using namespace sim;

namespace {

struct Snapshot {
    uint16_t power;
    int intensity;
    std::vector<uint8_t> digits;
    bool rts_active;
    uint8_t sys_flag;
    std::string console;
    uint64_t refreshes;
};

class PowerSave : public ::testing::Test {
protected:
    // Boots a controller with COM1's CTS following `cts` and keys typed `key_delay` ms apart.
    void boot(const std::string& cts, const std::string& keys, int key_delay) {
        c = make_test_controller("com1-cts=" + cts + ",key-delay=" + std::to_string(key_delay), keys);
        kelm_test::reset_library_modules();
    }
    // Takes a snapshot of the devices at virtual ms t while the program runs.
    void look_at(int ms) {
        c->m().schedule(Time(ms) * kMs, [this] {
            Snapshot s;
            s.power = c->cpu->power_register();
            s.intensity = c->display->intensity();
            for (int p = 1; p <= 5; ++p) s.digits.push_back(c->display->digit(p));
            s.rts_active = !c->pio->level(20);
            s.sys_flag = c->os->sys_flag();
            s.console = script_console(*c).output;
            s.refreshes = c->wdt->refreshes();
            shots.push_back(s);
        });
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "powersave");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int r = powersave_main(int(args.size()), argv.data());
        c->os->drain_console();  // what the program wrote last is still on the line
        return r;
    }

    std::unique_ptr<Controller> c;
    std::vector<Snapshot> shots;
};

const std::vector<uint8_t> kIdle = {0x5B, 0x4F, 0x4E, 0x79, 0x00};
const std::vector<uint8_t> kSave = {0x5B, 0x77, 0x3E, 0x4F, 0x00};  // the fifth digit keeps the idle blank

TEST_F(PowerSave, DivisorSwitchAndTheRegisterWhileCtsIsDown) {
    struct {
        std::vector<std::string> args;
        uint16_t divisor;
    } cases[] = {
        {{"/d3"}, 3},
        {{"/D9"}, 1},
        {{"/D2", "/D5"}, 5},
        {{}, 1},
        {{"/D0"}, 0},
        {{"/d7x"}, 7},
        {{"/D5", "/d", "x/D3", "/E2"}, 5},
        {{"/D6", "/D8"}, 6},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.args));
        shots.clear();
        boot("off@50/on@200", "q", 300);
        look_at(100);
        look_at(250);
        ASSERT_EQ(run(k.args), 0);
        ASSERT_EQ(shots.size(), 2u);
        // InitLib left the clock outputs off (bits 8 and 10); power save adds bit 15 and the code.
        EXPECT_EQ(shots[0].power, 0x8500 | k.divisor);
        EXPECT_EQ(shots[1].power, 0x0500 | k.divisor);  // off again, the code stays
        EXPECT_EQ(c->cpu->power_register(), 0x0500 | k.divisor);
    }
}

TEST_F(PowerSave, PatternsRtsAndTheSystemFlag) {
    boot("off@50/on@400", "q", 500);
    look_at(30);
    look_at(200);
    look_at(450);
    ASSERT_EQ(run({"/d3"}), 0);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].intensity, 7);
    EXPECT_EQ(shots[0].digits, kIdle);
    EXPECT_TRUE(shots[0].rts_active);
    EXPECT_EQ(shots[0].sys_flag, 1);
    EXPECT_EQ(shots[0].power & 0x8000, 0);

    EXPECT_EQ(shots[1].intensity, 1);
    EXPECT_EQ(shots[1].digits, kSave);
    EXPECT_FALSE(shots[1].rts_active);  // the host is told to stop sending
    EXPECT_EQ(shots[1].sys_flag, 0);

    EXPECT_EQ(shots[2].intensity, 7);
    EXPECT_EQ(shots[2].digits, kIdle);
    EXPECT_TRUE(shots[2].rts_active);
    EXPECT_EQ(shots[2].sys_flag, 1);
    EXPECT_EQ(shots[2].power & 0x8000, 0);
    EXPECT_EQ(script_console(*c).output, "");
}

TEST_F(PowerSave, StartedWithCtsDownSavesAtOnce) {
    boot("off", "q", 100);
    look_at(5);
    // CTS comes back later, from the far end.
    c->m().schedule(300 * kMs, [this] { c->com1->line_cts(true); });
    ASSERT_EQ(run({}), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].digits, kSave);
    EXPECT_EQ(shots[0].power, 0x8501);
    EXPECT_GE(c->m().now(), 300 * kMs);  // q was read only after CTS returned
}

TEST_F(PowerSave, AKeyTypedWhileSavingIsEchoedWhenCtsReturns) {
    boot("off@50/on@600", "xq", 100);  // x at about 100 ms, q at 200 ms
    look_at(590);
    ASSERT_EQ(run({}), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].console, "");
    EXPECT_EQ(script_console(*c).output, "x");
    EXPECT_GE(c->m().now(), 600 * kMs);
}

TEST_F(PowerSave, NoWatchdogResetWhileSaving) {
    // Three seconds with the OS's refresh off; the processor watchdog bites after one.
    boot("off@50/on@3050", "q", 3100);
    look_at(60);
    look_at(3000);
    EXPECT_NO_THROW(EXPECT_EQ(run({}), 0));
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].sys_flag, 0);
    EXPECT_GT(shots[1].refreshes, shots[0].refreshes + 1000);
    EXPECT_FALSE(c->wdt->expired());
}

TEST(PowerSaveProgram, EchoesAndEndsOnLowerCaseQ) {
    // As a user runs it: the host drops CTS at 50 ms and raises it at 400 ms.
    auto r = kelm_test::run_program("powersave", "aQbq",
                                    {.machine = "panel=on,key-delay=100,com1-cts=off@50/on@400", .args = {"/d3"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(kelm_test::SameText("aQb", r.out));
    EXPECT_NE(r.err.find("panel at 50 ms: LED ( )  display [5 A U E  ]  intensity 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("panel at 400 ms: LED ( )  display [5 E C 3  ]  intensity 7"), std::string::npos) << r.err;
}

}  // namespace
