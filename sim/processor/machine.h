// The machine core: virtual clock, event queue, I/O and memory bus, interrupt
// delivery and the bus trace. Devices attach to it; the hal drives it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hal/hal.h"
#include "sim/processor/event_queue.h"

namespace sim {

constexpr Time kNs = 1000;
constexpr Time kUs = 1000 * kNs;
constexpr Time kMs = 1000 * kUs;
constexpr Time kSec = 1000 * kMs;

class Pic;
class Pio;
class Os;
class Machine;

// The machine the hal talks to; a plain variable, so a hal call reaches it without a call.
extern Machine* current_machine;

// A device in I/O space. word is true for 16-bit accesses.
class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint16_t io_read(uint16_t port, bool word) = 0;
    virtual void io_write(uint16_t port, uint16_t value, bool word) = 0;
};

// A device that answers a range of physical memory (flash window).
class MemDevice {
public:
    virtual ~MemDevice() = default;
    virtual uint8_t mem_read(uint32_t linear) = 0;
    virtual void mem_write(uint32_t linear, uint8_t value) = 0;
};

struct TraceEntry {
    Time time;
    uint32_t addr;  // I/O port or linear memory address
    uint32_t value;
    uint8_t width;  // 1, 2 or 4 bytes
    char kind;      // 'i' I/O read, 'o' I/O write, 'r' memory read, 'w' memory write
    bool iflag;     // interrupt flag at the access
};

// Why a run ends, each with its own exit status.
enum class StopReason { Exit, InputEnded, WatchdogReset, TimeLimit, Fault, UserQuit };
int stop_status(StopReason r, int program_status);

// Thrown by stop() when a test installs the throwing stop handler.
struct MachineStopped {
    StopReason reason;
    int status;
    std::string message;
};

class Machine {
public:
    explicit Machine(uint32_t cpu_hz = 40000000);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the hal talks to.
    static Machine* current() { return current_machine; }
    void make_current() { current_machine = this; }

    // Virtual time.
    Time now() const { return now_; }
    uint32_t cpu_hz() const { return cpu_hz_; }
    Time clock_period() const { return period_; }
    // Costs `clocks` processor clocks: advances time, runs due events and
    // delivers pending interrupts while the flag is set. Every hal call ends here.
    void spend(uint32_t clocks) {
        ++hal_calls;
        now_ += clocks * period_;
        if (now_ >= next_event_ || (iflag_ && irq_check_)) [[unlikely]]
            settle();
    }
    // Advances time to t running events, without taking interrupts (used by
    // services that wait inside one hal call, with the flag as the caller left it).
    void run_until(Time t);

    // An event runs fn at its time; the id it gets can cancel it. Events due at
    // one instant run in the order they were scheduled.
    using EventId = EventQueue::Id;
    template <class F>
    EventId schedule(Time at, F&& fn) {
        EventId id = events_.push(at, EventFn(std::forward<F>(fn)));
        if (at < next_event_) next_event_ = at;
        return id;
    }
    template <class F>
    EventId schedule_in(Time delay, F&& fn) {
        return schedule(now_ + delay, std::forward<F>(fn));
    }
    void cancel(EventId id) { events_.cancel(id); }

    // I/O bus.
    void map_io(uint16_t first, uint16_t last, IoDevice* dev);
    uint16_t io_read(uint16_t port, bool word) {
        IoDevice* d = io_map_[port];
        uint16_t v = d ? d->io_read(port, word) : (word ? 0xFFFF : 0xFF);
        if (!word) v &= 0xFF;
        if (trace_io) [[unlikely]]
            record('i', port, v, word ? 2 : 1);
        return v;
    }
    void io_write(uint16_t port, uint16_t value, bool word) {
        if (!word) value &= 0xFF;
        if (trace_io) [[unlikely]]
            record('o', port, value, word ? 2 : 1);
        if (IoDevice* d = io_map_[port]) d->io_write(port, value, word);
    }

    // Memory: 1 MB; a mapped device answers its range. The raw calls cost
    // nothing and leave no trace (for devices, DMA and the OS).
    void map_mem(uint32_t first, uint32_t last, MemDevice* dev);
    uint8_t mem_read(uint32_t linear) {
        uint8_t v = raw_read(linear);
        if (trace_mem) [[unlikely]]
            record('r', linear & 0xFFFFF, v, 1);
        return v;
    }
    void mem_write(uint32_t linear, uint8_t v) {
        if (trace_mem) [[unlikely]]
            record('w', linear & 0xFFFFF, v, 1);
        raw_write(linear, v);
    }
    uint8_t raw_read(uint32_t linear) const {
        linear &= 0xFFFFF;
        return linear >= mem_mapped_low_ ? mapped_read(linear) : mem_[linear];
    }
    void raw_write(uint32_t linear, uint8_t v) {
        linear &= 0xFFFFF;
        if (linear >= mem_mapped_low_)
            mapped_write(linear, v);
        else
            mem_[linear] = v;
    }
    uint16_t raw_read16(uint32_t linear) const { return uint16_t(raw_read(linear) | raw_read(linear + 1) << 8); }
    void raw_write16(uint32_t linear, uint16_t v) {
        raw_write(linear, uint8_t(v));
        raw_write(linear + 1, uint8_t(v >> 8));
    }
    uint32_t raw_read32(uint32_t linear) const { return raw_read16(linear) | uint32_t(raw_read16(linear + 2)) << 16; }
    void raw_write32(uint32_t linear, uint32_t v) {
        raw_write16(linear, uint16_t(v));
        raw_write16(linear + 2, uint16_t(v >> 16));
    }
    std::vector<uint8_t>& ram() { return mem_; }

    // Interrupt flag and delivery.
    bool iflag() const { return iflag_; }
    void set_iflag(bool on) { iflag_ = on; }
    // Handlers: a host function gets a far address in the vector table.
    FarPtr register_handler(std::function<void()> fn, bool os_handler);
    FarPtr handler_address(IsrFn fn);
    FarPtr vector(uint8_t n) const { return FarPtr::from_raw(raw_read32(uint32_t(n) * 4)); }
    void set_vector(uint8_t n, FarPtr p) { raw_write32(uint32_t(n) * 4, p.raw()); }
    // Runs the handler at vector n as an INT instruction would (flag clear
    // during the call, restored after).
    void call_vector(uint8_t n);
    // The interrupt controller tells whether it has a source to deliver, whenever that may change.
    void pic_pending(bool on) {
        pic_pending_ = on;
        irq_check_ = on || !injected_.empty();
    }
    // A test's injected interrupt: taken at the first hal call with the flag set.
    void inject_interrupt(uint8_t n);
    int interrupt_depth() const { return depth_; }

    // Processor reset, which also reaches the expansion bus: every device
    // registers its own reset as it is made, and a reset runs them in that
    // order, the interrupt controller's first. Each device is then as a fresh
    // one, but for what outlasts a reset (the memories, the display driver's
    // registers). The OS's start-up begins with one.
    void on_reset(std::function<void()> fn) { resets_.push_back(std::move(fn)); }
    void reset() {
        for (auto& r : resets_) r();
    }

    // Devices owned by the machine.
    template <class T>
    T& own(std::unique_ptr<T> dev) {
        T& ref = *dev;
        owned_.push_back(std::shared_ptr<void>(std::move(dev)));
        return ref;
    }
    Pic& pic() { return *pic_; }
    Pio& pio() { return *pio_; }
    Os& os() { return *os_; }
    void set_pio(Pio* p) { pio_ = p; }
    void set_os(Os* o) { os_ = o; }

    // Bus trace for tests; on_access sees every traced access: a read after the device answered, a write before
    // the device takes it (the entry holds the value).
    bool trace_io = false;
    bool trace_mem = false;
    std::vector<TraceEntry> trace;
    std::function<void(const TraceEntry&)> on_access;

    // Ends the run. The default handler is installed by the runtime; tests
    // install one that throws MachineStopped.
    [[noreturn]] void stop(StopReason reason, int status, const std::string& message);
    std::function<void(StopReason, int, const std::string&)> stop_handler;
    // The run's end is decided: while the ports finish sending, the watchdogs hold (the
    // program that refreshed them is over), and a stop that comes meanwhile (the time limit)
    // ends the run as this one.
    void begin_end(StopReason reason, int status, const std::string& message);
    bool ending() const { return ending_.has_value(); }

    // Hal call counter, for the benchmarks.
    uint64_t hal_calls = 0;

private:
    // The rare part of spend, out of line so that the common part needs no stack frame.
    void settle();
    void run_events();
    void deliver_interrupts();
    void record(char kind, uint32_t addr, uint32_t value, uint8_t width);
    uint8_t mapped_read(uint32_t linear) const;
    void mapped_write(uint32_t linear, uint8_t v);

    uint32_t cpu_hz_;
    Time period_;
    Time now_ = 0;
    Time next_event_ = ~Time(0);
    EventQueue events_;
    bool in_events_ = false;
    std::optional<MachineStopped> ending_;

    std::vector<uint8_t> mem_;
    std::vector<IoDevice*> io_map_;
    struct MemRange {
        uint32_t first, last;
        MemDevice* dev;
    };
    std::vector<MemRange> mem_ranges_;
    uint32_t mem_mapped_low_ = 0x100000;

    bool iflag_ = true;
    bool irq_check_ = false;  // an interrupt waits: the controller's or an injected one
    bool pic_pending_ = false;
    int depth_ = 0;
    std::vector<uint8_t> injected_;
    struct Handler {
        FarPtr addr;
        std::function<void()> fn;
        IsrFn host = nullptr;
    };
    const Handler* handler_at(FarPtr addr) const;
    std::deque<Handler> handlers_;  // stays put as it grows: a handler may register another
    // By offset / 16 in the OS's and the program's handler segment; the first registered at an address.
    std::vector<const Handler*> os_handlers_, prog_handlers_;
    uint16_t next_os_off_ = 0;
    uint16_t next_prog_off_ = 0;

    std::vector<std::function<void()>> resets_;
    std::vector<std::shared_ptr<void>> owned_;
    Pic* pic_ = nullptr;
    Pio* pio_ = nullptr;
    Os* os_ = nullptr;
};

// The host's monotonic clock in nanoseconds, for pacing to the wall clock.
uint64_t host_ns();

// Processor clocks each kind of hal call costs.
namespace cost {
constexpr uint32_t kIo = 44;  // about 1 us at 40 MHz; a little more so that 500 polls outlast a 20 MHz millisecond
constexpr uint32_t kMem = 8;
constexpr uint32_t kFlag = 4;
constexpr uint32_t kService = 200;
}  // namespace cost

}  // namespace sim
