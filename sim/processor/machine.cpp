/*
 * Moves the virtual clock on, runs the events that fall due and takes interrupts between hal
 * calls. The header's spend adds a call's cost to now_ and enters settle only when an event is due
 * or an interrupt can be taken. settle runs events first, because an event may raise the interrupt
 * that is then delivered. Delivery gets a vector number from the injected queue or the controller,
 * reads a far address from simulated memory and finds the host function registered there.
 */
#include "sim/processor/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sim/processor/pic.h"

namespace sim {

Machine* current_machine = nullptr;

namespace {
// Handler addresses: the OS's in its ROM, the program's in its code segment.
constexpr uint16_t kOsHandlerSeg = 0xF800;
constexpr uint16_t kProgHandlerSeg = 0x1000;
}  // namespace

uint64_t host_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ULL + uint64_t(ts.tv_nsec);
}

int stop_status(StopReason r, int program_status) {
    switch (r) {
        case StopReason::Exit:
            return program_status;
        case StopReason::InputEnded:
            return 70;
        case StopReason::WatchdogReset:
            return 71;
        case StopReason::TimeLimit:
            return 72;
        case StopReason::Fault:
            return 73;
        case StopReason::UserQuit:
            return 74;
    }
    return 73;
}

// Time counts picoseconds, so 40 MHz gives a period of 25000; other rates round down. cpu_hz must
// not be zero.
Machine::Machine(uint32_t cpu_hz)
    : cpu_hz_(cpu_hz), period_(Time(1000000000000ULL / cpu_hz)), mem_(0x100000, 0), io_map_(0x10000, nullptr) {
    // The controller's constructor already calls back into pic_pending, which works because the
    // body runs after the members are initialised; pic_ itself is still null then.
    pic_ = &own(std::make_unique<Pic>(*this));
    map_io(0xFF22, 0xFF45, pic_);
}

Machine::~Machine() {
    // Devices go in the reverse order of their making: later ones hold on to earlier ones.
    while (!owned_.empty()) owned_.pop_back();
    // Another machine may have been made current since, and its pointer must stay.
    if (current_machine == this) current_machine = nullptr;
}

void Machine::settle() {
    if (now_ >= next_event_) run_events();
    if (iflag_ && irq_check_) deliver_interrupts();
}

void Machine::run_until(Time t) {
    if (t > now_) now_ = t;
    if (now_ < next_event_) return;
    // Called from an event (the run's time limit drains the console), the
    // events up to t still run, or the port would never finish its last byte.
    bool nested = in_events_;
    in_events_ = false;
    run_events();
    in_events_ = nested;
}

void Machine::run_events() {
    // An event that spends time comes back here through settle; the outer loop picks up whatever
    // has fallen due meanwhile.
    if (in_events_) return;
    in_events_ = true;
    Time at;
    EventFn fn;
    while (events_.pop_due(now_, &at, &fn)) {
        if (fn) {
            // The event sees the clock at its own time; the caller's time resumes after.
            Time saved = now_;
            now_ = at;
            fn();
            // With the caller at 1000 and an event due at 400, fn runs at 400 and its
            // schedule_in(100) lands on 500, still run by this loop. The clock then returns to
            // 1000, or stays at 1200 if fn itself spent up to there.
            now_ = std::max(now_, saved);
        }
        fn.reset();
    }
    next_event_ = events_.next_time();
    in_events_ = false;
}

void Machine::inject_interrupt(uint8_t n) {
    injected_.push_back(n);
    irq_check_ = true;
}

void Machine::deliver_interrupts() {
    // call_vector puts the flag back, so one pass can take several waiting interrupts in turn.
    // Injected ones go before the controller's.
    while (iflag_ && irq_check_) {
        int vec;
        if (!injected_.empty()) {
            vec = injected_.front();
            injected_.erase(injected_.begin());
            // The controller's own branch needs no such line: acknowledge reports through
            // pic_pending, which sets irq_check_ anew.
            irq_check_ = pic_pending_ || !injected_.empty();
        } else {
            vec = pic_->acknowledge();
        }
        if (vec < 0) return;
        call_vector(uint8_t(vec));
    }
}

void Machine::call_vector(uint8_t n) {
    FarPtr addr = vector(n);
    const Handler* h = handler_at(addr);
    if (!h) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "interrupt 0x%02X jumps to %04X:%04X, where no handler is", n, addr.seg,
                      addr.off);
        stop(StopReason::Fault, 0, msg);
    }
    bool saved = iflag_;
    // The handler's own hal calls take no interrupts unless it sets the flag itself; that is how
    // handlers nest and depth_ grows.
    iflag_ = false;
    ++depth_;
    if (depth_ > 64) stop(StopReason::Fault, 0, "interrupt handlers nested beyond 64 levels (stack overflow)");
    h->fn();
    --depth_;
    set_iflag(saved);
}

FarPtr Machine::register_handler(std::function<void()> fn, bool os_handler) {
    uint16_t seg = os_handler ? kOsHandlerSeg : kProgHandlerSeg;
    uint16_t& next = os_handler ? next_os_off_ : next_prog_off_;
    // The segment is full when the next address wraps to one already given out.
    if (next == 0 &&
        std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.addr.seg == seg; }))
        stop(StopReason::Fault, 0,
             os_handler ? "no room for another OS interrupt handler" : "no room for another interrupt handler");
    FarPtr addr(seg, next);
    // Addresses are 16 apart, so a segment holds 4096 handlers before next wraps from 0xFFF0 to 0.
    next = uint16_t(next + 0x10);
    handlers_.push_back({addr, std::move(fn), nullptr});
    std::vector<const Handler*>& index = os_handler ? os_handlers_ : prog_handlers_;
    size_t i = addr.off >> 4;
    if (index.size() <= i) index.resize(i + 1, nullptr);
    if (!index[i]) index[i] = &handlers_.back();
    return addr;
}

const Machine::Handler* Machine::handler_at(FarPtr addr) const {
    // The lookup needs the exact segment and a multiple of 16: F800:0010 is slot 1, while
    // F801:0000, the same linear address, finds nothing.
    if (addr.off & 0xF) return nullptr;
    const std::vector<const Handler*>* index = addr.seg == kOsHandlerSeg     ? &os_handlers_
                                               : addr.seg == kProgHandlerSeg ? &prog_handlers_
                                                                             : nullptr;
    size_t i = addr.off >> 4;
    return index && i < index->size() ? (*index)[i] : nullptr;
}

FarPtr Machine::handler_address(IsrFn fn) {
    for (const Handler& h : handlers_)
        if (h.host == fn) return h.addr;
    FarPtr a = register_handler(fn, false);
    // register_handler leaves host null; setting it lets a later call with the same function get
    // the same address.
    handlers_.back().host = fn;
    return a;
}

void Machine::map_io(uint16_t first, uint16_t last, IoDevice* dev) {
    // p is wider than a port because a 16-bit counter could never pass a last of 0xFFFF. A later
    // mapping replaces an earlier one.
    for (uint32_t p = first; p <= last; ++p) io_map_[p] = dev;
}

void Machine::record(char kind, uint32_t addr, uint32_t value, uint8_t width) {
    TraceEntry e{now_, addr, value, width, kind, iflag_};
    trace.push_back(e);
    // The callback gets the local entry, so it may clear or grow trace.
    if (on_access) on_access(e);
}

void Machine::map_mem(uint32_t first, uint32_t last, MemDevice* dev) {
    mem_ranges_.push_back({first, last, dev});
    // Addresses below the lowest mapped one skip the range search. With nothing mapped the bound
    // is 0x100000, which a masked address never reaches.
    mem_mapped_low_ = std::min(mem_mapped_low_, first);
}

uint8_t Machine::mapped_read(uint32_t linear) const {
    // Both ends are inclusive, and where ranges overlap the one mapped first answers. Gaps between
    // ranges fall through to RAM.
    for (const MemRange& r : mem_ranges_)
        if (linear >= r.first && linear <= r.last) return r.dev->mem_read(linear);
    return mem_[linear];
}

void Machine::mapped_write(uint32_t linear, uint8_t v) {
    for (const MemRange& r : mem_ranges_)
        if (linear >= r.first && linear <= r.last) return r.dev->mem_write(linear, v);
    mem_[linear] = v;
}

void Machine::begin_end(StopReason reason, int status, const std::string& message) {
    // The first end decided is the run's.
    if (!ending_) ending_ = MachineStopped{reason, status, message};
}

void Machine::stop(StopReason reason, int status, const std::string& message) {
    MachineStopped s = ending_ ? *ending_ : MachineStopped{reason, status, message};
    // Cleared before the handler runs: if that throws and the machine is used again, a later stop
    // reports its own reason.
    ending_.reset();
    if (stop_handler) stop_handler(s.reason, s.status, s.message);
    // A handler that returns (or none) ends the process.
    if (!s.message.empty()) std::fprintf(stderr, "%s\n", s.message.c_str());
    // _Exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(stdout);
    std::_Exit(stop_status(s.reason, s.status));
}

}  // namespace sim
