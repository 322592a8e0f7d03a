#include "sim/host/controller.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/boards/board_devices.h"
#include "sim/boards/expansion_board.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/boards/storage_devices.h"
#include "sim/chips/max7219.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/setup_error.h"
#include "sim/host/state_lock.h"
#include "sim/processor/cpu_control.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_serial.h"
#include "sim/processor/timers.h"
#include "sim/wiring/serial_devices.h"

namespace sim {

namespace {
uint32_t clock_hz(int64_t mhz) {
    if (mhz == 80) return 80000000;
    if (mhz == 20) return 20275200;
    return 40000000;
}

// As the XDG rule has it: a relative XDG_STATE_HOME is no folder and is
// passed over, and without an absolute home there is no place of the user's
// own to fall back on (not the root, not the shared /tmp).
std::string default_state_dir() {
    const char* xdg = getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/kelm";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/kelm";
    throw SetupError(kStatusRefusedSetting,
                     std::string("no state folder: HOME is ") +
                         (!home   ? "not set"
                          : *home ? "not an absolute path"
                                  : "empty") +
                         " and XDG_STATE_HOME gives no absolute path; choose a folder with --state DIR");
}

void make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

const char* unusable_folder(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (access(path.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return nullptr;
}
}  // namespace

std::unique_ptr<Controller> build_controller(const MachineDesc& desc, const ConsoleFactory& make_console,
                                             StateAccess access) {
    auto c = std::make_unique<Controller>();
    c->desc = desc;
    int64_t mhz = desc.get_int("clock", 40);
    c->machine = std::make_unique<Machine>(clock_hz(mhz));
    Machine& m = *c->machine;
    c->state_dir = desc.has("state") ? desc.get("state") : default_state_dir();
    c->state_access = access;
    // A command that only reads makes no folder, and finds nothing to lock where there is none.
    struct stat folder;
    if (access == StateAccess::Write) make_dirs(c->state_dir);
    if (access == StateAccess::Write || stat(c->state_dir.c_str(), &folder) == 0)
        c->state_lock = lock_state_folder(c->state_dir);
    // The memories' files are made as the controller is built.
    if (const char* why = access == StateAccess::Write ? unusable_folder(c->state_dir) : nullptr)
        throw SetupError(kStatusRefusedSetting, "state folder '" + c->state_dir + "' cannot be used: " + why);

    c->pic = &m.pic();
    c->pio = &m.own(std::make_unique<Pio>(m));
    c->timers = &m.own(std::make_unique<Timers>(m));
    c->cpu = &m.own(std::make_unique<CpuControl>(m, uint16_t(desc.get_int("ident", mhz == 80 ? 0x85D9 : 0x0000))));
    c->com1 = &m.own(std::make_unique<ProcessorSerial>(m, 0xFF80, Irq::Serial0));
    c->com2 = &m.own(std::make_unique<ProcessorSerial>(m, 0xFF10, Irq::Serial1));

    std::unique_ptr<ConsoleEnd> console = make_console ? make_console(m) : std::make_unique<HostConsole>(m);
    console->key_delay = Time(desc.get_int("key-delay", 0)) * kMs;
    c->console = &m.own(std::move(console));

    OsConfig oc;
    // A 20 MHz controller is one of the two types that have that clock.
    oc.type_byte = uint8_t(desc.get_int("type", mhz == 20 ? 0x10 : 0x30));
    oc.version = uint16_t(desc.get_int("version", 0x0100));
    oc.arena_end = uint16_t(oc.arena_first + desc.get_int("free", 384) * 64);
    std::string rt = desc.get("realtime", "auto");
    auto* host = dynamic_cast<HostConsole*>(c->console);
    oc.realtime = rt == "on" || (rt == "auto" && host && host->interactive());
    c->os = &m.own(std::make_unique<Os>(m, *c->com1, c->console, oc));
    add_board_devices(*c);
    add_expansion_board(*c);
    add_serial_devices(*c);
    add_expansion_uarts(*c);
    add_storage_devices(*c);
    return c;
}

void Controller::end_lines() {
    for (LineEnd* e : line_ends) e->end_of_run();
}

std::vector<uint8_t> reset_image(Controller& c) {
    std::vector<uint8_t> image = c.m().ram();
    if (c.display) {
        auto regs = c.display->registers();
        image.insert(image.end(), regs.begin(), regs.end());
    }
    return image;
}

bool load_reset_image(Controller& c, const std::vector<uint8_t>& image) {
    std::vector<uint8_t>& ram = c.m().ram();
    size_t want = ram.size() + (c.display ? Max7219::kRegisters : 0);
    if (image.size() != want) return false;
    std::copy(image.begin(), image.begin() + long(ram.size()), ram.begin());
    if (c.display) {
        std::array<uint8_t, Max7219::kRegisters> regs;
        std::copy(image.begin() + long(ram.size()), image.end(), regs.begin());
        c.display->set_registers(regs);
    }
    return true;
}

namespace {
// A test's fresh state folder goes away with its machine.
struct TestStateFolder {
    std::string path;
    ~TestStateFolder() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::unique_ptr<Controller> make_test_controller(const std::string& text, const std::string& keys) {
    MachineDesc d;
    std::string err;
    if (!d.apply(text, &err)) {
        std::fprintf(stderr, "make_test_controller: %s\n", err.c_str());
        std::abort();
    }
    auto folder = std::make_unique<TestStateFolder>();
    if (!d.has("state")) {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelm-test-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            std::fprintf(stderr, "make_test_controller: no state folder at %s: %s\n", tmpl.c_str(),
                         std::strerror(errno));
            std::abort();
        }
        folder->path = tmpl;
        d.set("state", tmpl);
    }
    // A controller refused (sim::SetupError) takes its fresh folder with it.
    auto c = build_controller(d, [&](Machine& m) { return std::make_unique<ScriptConsole>(m, keys); });
    Machine& m = c->m();
    if (!folder->path.empty()) m.own(std::move(folder));
    m.stop_handler = [](StopReason r, int status, const std::string& msg) { throw MachineStopped{r, status, msg}; };
    m.make_current();
    c->os->boot();
    return c;
}

ScriptConsole& script_console(Controller& c) { return *static_cast<ScriptConsole*>(c.console); }

}  // namespace sim
