/*
 * Wires COM1 and COM2 of a controller to the far ends its settings name, and drives COM1's CTS
 * from a schedule or from a signal. The setup runs once: it creates the DMA unit and the line ends
 * and registers a boot hook. The hook does the connecting, so each boot attaches the ends anew,
 * cancels CTS events left from the previous boot and starts the schedule again from its own time
 * zero.
 */
#include "sim/wiring/serial_devices.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/host/setup_error.h"
#include "sim/processor/dma.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/line_ends.h"

namespace sim {

namespace {
constexpr int kRtsPin = 20, kCtsPin = 21;
constexpr int64_t kMaxMs = 10000000000;

struct CtsStep {
    bool active;
    int64_t ms;
};

std::atomic<int> g_cts_toggles{0};
// The handler only counts; the port is touched later from a machine event, not in signal context.
void on_usr1(int) { g_cts_toggles.fetch_add(1); }

// com1-cts=signal: every SIGUSR1 turns CTS over; looked at every virtual millisecond.
void watch_signal(Controller* c, int seen, Machine::EventId* next) {
    *next = c->m().schedule_in(kMs, [c, seen, next] {
        int now = g_cts_toggles.load();
        // Only an odd number of new signals changes CTS: from 3 seen to 5 now is two turns, which
        // cancel out.
        if ((now - seen) & 1) c->com1->line_cts(!c->com1->cts_active());
        watch_signal(c, now, next);
    });
}

// Turns "off@0/on@300" into {off, 0} and {on, 300}. "signal" is accepted but leaves the list
// empty, so callers must look for that word themselves.
bool parse_cts(const std::string& v, std::vector<CtsStep>* out) {
    if (v == "signal") return true;
    if (v == "on" || v == "off") {
        out->push_back({v == "on", 0});
        return true;
    }
    size_t i = 0;
    // The bound includes v.size() so that an empty string or a trailing '/' yields an empty item,
    // which is refused for its missing '@'.
    while (i <= v.size()) {
        size_t j = v.find('/', i);
        std::string item = v.substr(i, j == std::string::npos ? std::string::npos : j - i);
        size_t at = item.find('@');
        if (at == std::string::npos) return false;
        std::string state = item.substr(0, at), ms = item.substr(at + 1);
        int64_t n;
        // Within what the virtual clock (picoseconds in 64 bits) counts: about 115 days.
        if ((state != "on" && state != "off") || !parse_number(ms, &n) || n < 0 || n > kMaxMs) return false;
        // Equal times pass; only a step back in time is refused.
        if (!out->empty() && n < out->back().ms) return false;  // in the order of time
        out->push_back({state == "on", n});
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return !out->empty();
}

}  // namespace

LineEnd* add_line_end(Controller& c, const std::string& setting, const std::string& label) {
    std::string err;
    std::unique_ptr<LineEnd> e = make_line_end(c.m(), setting, label, &err);
    // A line end that cannot be had is a setting refused, as the launcher reports those.
    if (!e) throw SetupError(kStatusRefusedSetting, err);
    if (auto* s = dynamic_cast<StreamEnd*>(e.get())) {
        s->hold_for_reader = !c.os->config().realtime;
        // While it holds the machine for a reader that lags, Ctrl-] on the terminal still leaves.
        Os* os = c.os;
        s->while_held = [os] {
            if (ConsoleEnd* k = os->console()) k->poll();
        };
    }
    // The raw pointer stays good after the move below, since only the ownership passes to the
    // machine, not the object.
    c.line_ends.push_back(e.get());
    return &c.m().own(std::move(e));
}

bool check_cts_schedule(const std::string& v) {
    std::vector<CtsStep> s;
    return parse_cts(v, &s);
}

bool check_com1_end(const std::string& v) { return v == "console" || check_line_end(v); }

void add_serial_devices(Controller& c) {
    Machine& m = c.m();
    Dma* dma = &m.own(std::make_unique<Dma>(m));
    c.com1->attach_dma(dma);
    c.com2->attach_dma(dma);
    c.com1->attach_modem_pins(*c.pio, kRtsPin, kCtsPin);

    std::string setting1 = c.desc.get("com1", "console");
    // With the console setting end1 stays null, and the hook below then leaves COM1's connection
    // alone.
    LineEnd* end1 = setting1 == "console" ? nullptr : add_line_end(c, setting1, "COM1");
    if (auto* s = dynamic_cast<StreamEnd*>(end1)) s->pace_to_receiver = true;  // it carries the OS console
    LineEnd* end2 = add_line_end(c, c.desc.get("com2", "none"), "COM2");
    c.os->line_busy.push_back([&c] { return c.com2->transmitting(); });
    std::vector<CtsStep> cts;
    std::string cts_key = c.desc.get("com1-cts", "on");
    parse_cts(cts_key, &cts);
    if (cts_key == "signal") {
        signal(SIGUSR1, on_usr1);
        std::fprintf(stderr, "COM1: CTS turns over at every SIGUSR1 (kill -USR1 %d)\n", int(getpid()));
    }

    Controller* cp = &c;
    // CTS changes still to come belong to the run since the last boot.
    auto pending = std::make_shared<std::vector<Machine::EventId>>();
    auto watch = std::make_shared<Machine::EventId>(0);
    c.os->boot_hooks.push_back([cp, end1, end2, cts, cts_key, pending, watch] {
        Machine& mm = cp->m();
        for (Machine::EventId id : *pending) mm.cancel(id);
        pending->clear();
        // An id of 0 means no watch is scheduled. Without this cancel a second boot would leave
        // two watches running, and each would turn CTS over for the same signal.
        if (*watch) mm.cancel(*watch);
        *watch = 0;
        if (end1) {
            // The OS console moves to that line.
            if (cp->console) cp->console->connect(nullptr);
            cp->os->set_console(nullptr);
            cp->com1->connect(end1);
        }
        cp->com2->connect(end2);
        // Counting starts from the present total, so signals that came before this boot turn
        // nothing over.
        if (cts_key == "signal") watch_signal(cp, g_cts_toggles.load(), watch.get());
        for (const CtsStep& s : cts) {
            if (s.ms == 0) {
                cp->com1->line_cts(s.active);
            } else {
                bool a = s.active;
                // Times count from the boot: with a boot at 5000 ms, "on@300" takes effect at 5300
                // ms.
                pending->push_back(mm.schedule(mm.now() + Time(s.ms) * kMs, [cp, a] { cp->com1->line_cts(a); }));
            }
        }
    });
}

}  // namespace sim
