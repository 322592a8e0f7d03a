// Resets: a machine booted again is the machine a fresh boot makes, handler
// addresses never wrap onto earlier ones, and what a reset leaves standing
// (the RAM, the display driver's registers) is carried across the restart.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hal/hal.h"
#include "sim/chips/max7219.h"
#include "sim/firmware/os.h"
#include "sim/host/build_lock.h"
#include "sim/host/controller.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "tests/support/machine_run.h"
#include "tests/support/program_harness.h"

using namespace sim;

namespace {

struct Snapshot {
    std::vector<uint8_t> vectors;  // the table at 0000:0000
    uint32_t ticks_in_100ms;
    uint16_t pic_mask;
    uint32_t pio_data;
};

// What the machine looks like from a boot on: its vectors, and how fast the tick runs.
Snapshot snapshot(Controller& c) {
    c.m().make_current();
    Snapshot s;
    s.vectors.assign(c.m().ram().begin(), c.m().ram().begin() + 0x400);
    s.pic_mask = c.pic->mask();
    s.pio_data = c.pio->data_latch();
    uint32_t t0 = c.os->ticks();
    kelm_test::run_for(100 * kMs);
    s.ticks_in_100ms = c.os->ticks() - t0;
    return s;
}

TEST(Reset, BootingAgainGivesTheMachineAFreshBootGives) {
    // From the 16th boot on, handlers made at every boot wrapped round and the tick stopped.
    auto fresh = make_test_controller();
    Snapshot want = snapshot(*fresh);
    EXPECT_EQ(want.ticks_in_100ms, 100u);

    auto again = make_test_controller();
    for (int boot = 2; boot <= 20; ++boot) {
        kelm_test::run_for(7 * kMs);
        hal_outw(0xFF28, 0);  // a program's leftovers the reset clears
        again->os->boot();
        SCOPED_TRACE(boot);
        Snapshot got = snapshot(*again);
        EXPECT_EQ(got.ticks_in_100ms, want.ticks_in_100ms) << "one tick chain";
        EXPECT_EQ(got.vectors, want.vectors);
        EXPECT_EQ(got.pic_mask, want.pic_mask);
        EXPECT_EQ(got.pio_data, want.pio_data);
        if (HasFailure()) break;
    }
}

TEST(Reset, HandlerRegistrationRefusesToWrapOntoAnEarlierHandler) {
    auto c = make_test_controller();
    FarPtr first = c->m().register_handler([] {}, false);
    for (int i = 1; i < 4096; ++i) c->m().register_handler([] {}, false);
    try {
        FarPtr wrapped = c->m().register_handler([] {}, false);
        ADD_FAILURE() << "a handler at " << wrapped.seg << ":" << wrapped.off << ", the first was at " << first.off;
    } catch (const MachineStopped& s) {
        EXPECT_EQ(s.reason, StopReason::Fault);
        EXPECT_NE(s.message.find("no room"), std::string::npos) << s.message;
    }
}

// Sends one frame to the display driver over its pins, as the library does.
void display_frame(uint16_t frame) {
    auto pin = [](int n, bool high) {
        uint16_t port = n < 16 ? 0xFF74 : 0xFF7A;
        uint16_t bit = uint16_t(1u << (n % 16));
        uint16_t v = hal_inw(port);
        hal_outw(port, high ? uint16_t(v | bit) : uint16_t(v & ~bit));
    };
    for (int b = 15; b >= 0; --b) {
        pin(5, (frame >> b) & 1);
        pin(26, true);
        pin(26, false);
    }
    pin(6, false);
    pin(6, true);
}

TEST(Reset, DisplayKeepsItsRegistersAcrossTheRestartOfAWatchdogReset) {
    auto before = make_test_controller();
    display_frame(0x017F);  // 8
    display_frame(0x02B0);  // 1.
    display_frame(0x0A03);  // dimmer than the OS sets it
    before->m().raw_write(0x9000, 0x5A);
    std::vector<uint8_t> image = reset_image(*before);
    ASSERT_EQ(before->display->text(), "81.   ");

    // The next image: built fresh, given what the reset kept, then booted.
    auto after = make_test_controller();
    ASSERT_EQ(after->display->text(), "     ");
    EXPECT_FALSE(load_reset_image(*after, std::vector<uint8_t>(image.begin(), image.end() - 1)))
        << "an image cut short";
    EXPECT_EQ(after->m().raw_read(0x9000), 0);
    ASSERT_TRUE(load_reset_image(*after, image));
    after->os->boot();
    EXPECT_EQ(after->display->text(), "81.   ") << "digits shown without the program setting them again";
    EXPECT_EQ(after->display->intensity(), 7) << "the OS's set-up still runs";
    EXPECT_EQ(after->m().raw_read(0x9000), 0x5A);
}

TEST(Reset, DisplayStaysLitThroughTheRestartOfARun) {
    // The restarted image began with a blank display until the program set it again.
    auto r = kelm_test::run_program("echo", "show\rreset\r", {.machine = "panel=on"});
    EXPECT_EQ(r.status, 70) << r.err;
    size_t reset = r.err.find("watchdog reset");
    ASSERT_NE(reset, std::string::npos) << r.err;
    size_t shown = r.err.find("display [", reset);
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(shown, 11), "display [8.") << r.err;
}

// What a run made in a fresh state folder of its own: every name it created
// there, a temporary name's random end cut off (".flash.bin.new-").
struct FolderRun {
    kelm_test::ProgramRun run;
    std::set<std::string> made;
};
FolderRun run_watching_the_folder(const std::string& program, const std::string& keys, const std::string& machine) {
    FolderRun f;
    std::string dir = kelm_test::make_state_dir();
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    f.run = kelm_test::run_program(program, keys, {.machine = machine, .state_dir = dir});
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            std::string name = e->name;
            size_t cut = name.rfind('-');
            f.made.insert(cut == std::string::npos ? name : name.substr(0, cut + 1));
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    return f;
}

TEST(Reset, RestartCarriesTheRamWithNoFileInTheStateFolder) {
    // The RAM went through a file there, left behind for good by a run killed around the reset.
    FolderRun plain = run_watching_the_folder("echo", "exit 0\r", "panel=on");
    FolderRun reset = run_watching_the_folder("echo", "show\rreset\r", "panel=on");
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    EXPECT_EQ(reset.run.status, 70) << reset.run.err;
    size_t at = reset.run.err.find("watchdog reset; the program starts again");
    ASSERT_NE(at, std::string::npos) << reset.run.err;
    EXPECT_NE(reset.run.err.find("display [8.", at), std::string::npos) << "kept across: " << reset.run.err;
    EXPECT_EQ(reset.made, plain.made);
}

TEST(Reset, ResumeVariableNeverMakesARunReadOrRemoveAFile) {
    // It named a file that the run read as its RAM and then removed, whatever file it was.
    std::string dir = kelm_test::make_state_dir();
    const std::string victim = dir + "/precious", bytes(1 << 20, 'x');
    kelm_test::write_file(victim, bytes);
    // Descriptors the run inherits: the file, and a memory of the reset's name, unsealed.
    int file = open(victim.c_str(), O_RDONLY);
    int memory = memfd_create("kelm-reset-ram", 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(write(memory, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    for (const std::string& value : {victim, std::to_string(file), std::to_string(memory), std::string(),
                                     std::string("-1"), std::string("99999999999")}) {
        auto r = kelm_test::run_program("echo", "exit 0\r", {.env = {"KELM_RESUME_RAM=" + value}});
        EXPECT_EQ(r.status, 75) << value << ": " << r.err;
        EXPECT_NE(r.err.find("the RAM kept across the reset cannot be read back"), std::string::npos)
            << value << ": " << r.err;
        EXPECT_TRUE(kelm_test::read_file(victim) == bytes) << value << ": the file is changed or gone";
    }
    close(file);
    close(memory);
}

TEST(Reset, TimeLimitCountsVirtualTimeFromTheFirstStartAcrossResets) {
    // Time began again at every restart: the limit was never reached, and 1,000 resets ended the run with 71.
    auto r = kelm_test::run_program("resetloop", "", {.machine = "time-limit=2.5", .timeout_seconds = 60});
    EXPECT_EQ(r.status, 72) << r.err;
    size_t resets = 0;
    for (size_t at = 0; (at = r.err.find("watchdog reset; the program starts again", at)) != std::string::npos; ++at)
        ++resets;
    EXPECT_EQ(resets, 2u) << "one a second" << r.err.substr(0, 500);
    const std::string end = "kelm: virtual time limit reached\n";
    ASSERT_GE(r.err.size(), end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err.substr(0, 500);
}

TEST(Reset, RestartIsRefusedWhenTheSimulatorWasRebuiltDuringTheRun) {
    // The restarted image loaded whatever library stood under the name by then.
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&sim::simulator_replaced), &info) && info.dli_fname);
    const std::string dir = kelm_test::make_state_dir();
    const std::string lib = dir + "/libkelm_sim.so";
    std::filesystem::copy_file(info.dli_fname, lib);
    // What a build's link does: a new file under the same name, while the run waits for its first reset.
    std::thread rebuild([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::copy_file(lib, lib + ".new");
        std::filesystem::rename(lib + ".new", lib);
    });
    auto r = kelm_test::run_program(
        "resetloop", "",
        {.machine = "realtime=on,time-limit=3", .env = {"LD_LIBRARY_PATH=" + dir}, .timeout_seconds = 30});
    rebuild.join();
    EXPECT_EQ(r.status, 73) << r.err;
    EXPECT_NE(r.err.find("kelm: the simulator was rebuilt during the run, so the program cannot start again after "
                         "the watchdog reset; run it again\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("the program starts again"), std::string::npos) << r.err;
}

}  // namespace
