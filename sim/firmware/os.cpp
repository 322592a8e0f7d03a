#include "sim/firmware/os.h"

#include <time.h>

#include <algorithm>

#include "sim/host/console.h"
#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_serial.h"

namespace sim {

namespace {
// A source's control register in the interrupt controller: priority in bits 0-2, bit 3 masks,
// bit 4 (clear here) makes an external line level-triggered.
constexpr uint16_t kPicLowestPriority = 0x0007;
constexpr uint16_t kPicMasked = 0x0008;
constexpr uint16_t kPicLastControl = 0xFF44;  // the last source's, after the timer's at Pic::kControlBase
constexpr uint32_t kConsoleBaud = 115200;
// The tick calls these two through the table, for programs that hook them; no hardware ends at them.
constexpr uint8_t kTickHookVectors[] = {0x09, 0x1C};
}  // namespace

Os::Os(Machine& m, ProcessorSerial& com1, ConsoleEnd* console, const OsConfig& cfg)
    : m_(m), com1_(com1), console_(console), cfg_(cfg) {
    m.set_os(this);
}

void Os::install_default_vectors() {
    // Every vector points at an OS handler: hardware vectors end their
    // interrupt, software ones return at once.
    if (default_handlers_.empty()) {
        for (int n = 0; n < 256; ++n) {
            uint8_t v = uint8_t(n);
            bool hw = v >= Pic::vector_of(Irq::Timer) && v <= Pic::vector_of(Irq::Serial0) && v != kTickHookVectors[0];
            default_handlers_.push_back(m_.register_handler(
                [this, v, hw] {
                    if (hw) m_.pic().end_of_interrupt(v);
                },
                true));
        }
        tick_handler_ = m_.register_handler([this] { tick(); }, true);
    }
    for (int n = 0; n < 256; ++n) m_.set_vector(uint8_t(n), default_handlers_[size_t(n)]);
    com1_vector_ = m_.vector(Pic::vector_of(Irq::Serial0));
    m_.set_vector(kTickVector, tick_handler_);
}

void Os::boot() {
    m_.set_iflag(false);
    m_.reset();
    install_default_vectors();

    // BIOS data area. The ROM bytes (type, version) are part of the flash
    // chip's start-up image, set by its own boot step.
    m_.raw_write32(kTicks, 0);
    m_.raw_write(kSysFlag, 1);

    // Interrupt controller: the OS timer unmasked, the external lines masked
    // and edge-triggered, the serial ports masked (the console is polled).
    Pic& pic = m_.pic();
    pic.io_write(Pic::kControlBase, kPicLowestPriority, true);
    for (uint16_t r = Pic::kControlBase + 2; r <= kPicLastControl; r = uint16_t(r + 2))
        pic.io_write(r, kPicMasked | kPicLowestPriority, true);

    // Pins: LED (19, off = high), display DIN/LOAD (5, 6; LOAD rests high),
    // the shared clock line (26), the external watchdog (25), EEPROM write protect (2).
    uint32_t outs = (1u << 19) | (1u << 5) | (1u << 6) | (1u << 26) | (1u << 25) | (1u << 2);
    uint32_t data = (1u << 19) | (1u << 6) | (1u << 2);
    m_.pio().set_registers(outs, 0, data);

    // The console port: mode 1, receiver and transmitter on, 115200 baud at the real clock.
    const uint16_t base = com1_.base();
    com1_.io_write(base + ProcessorSerial::kDivisorReg, uint16_t((m_.cpu_hz() / 16 + kConsoleBaud / 2) / kConsoleBaud),
                   true);
    com1_.io_write(base + ProcessorSerial::kControlReg,
                   ProcessorSerial::kMode8Bits | ProcessorSerial::kRxOn | ProcessorSerial::kTxOn, true);
    if (console_) com1_.connect(console_);

    arena_.clear();
    if (cfg_.arena_end > cfg_.arena_first)
        arena_.push_back({cfg_.arena_first, uint16_t(cfg_.arena_end - cfg_.arena_first), false});
    strategy_ = 0;
    typeahead_.clear();

    for (auto& h : boot_hooks) h();

    // The 1 ms tick from the OS's own timer: the chain of an earlier boot ends here.
    if (tick_event_) m_.cancel(tick_event_);
    arm_tick(m_.now() + kMs);
    m_.set_iflag(true);
}

void Os::arm_tick(Time at) {
    tick_event_ = m_.schedule(at, [this, at] {
        m_.pic().timer_request(2);
        arm_tick(at + kMs);
    });
}

void Os::tick() {
    m_.pic().end_of_interrupt(kTickVector);
    m_.raw_write32(kTicks, m_.raw_read32(kTicks) + 1);
    if (sys_flag() == 1)
        for (auto& h : refresh_hooks) h();
    for (auto& h : tick_hooks) h();
    poll_console();
    if (console_) console_->poll();
    if (cfg_.realtime) {
        // Keep virtual time no faster than the wall clock.
        if (!pace_started_) {
            pace_started_ = true;
            pace_wall_ = host_ns();
            pace_virtual_ = m_.now();
        }
        uint64_t virt_ns = (m_.now() - pace_virtual_) / kNs;
        uint64_t wall = host_ns() - pace_wall_;
        if (wall > virt_ns + 20000000) {
            // Far behind: the machine stood still (a blocked read of piped keys, a busy
            // host). Pace from here on rather than race until virtual time has caught up.
            pace_wall_ += wall - virt_ns;
        } else if (virt_ns > wall + 2000000) {
            // Far ahead after a long stretch without ticks (interrupts off): whole seconds too.
            uint64_t ahead = virt_ns - wall - 1000000;
            timespec ts{time_t(ahead / 1000000000), long(ahead % 1000000000)};
            nanosleep(&ts, nullptr);
        }
    }
    for (uint8_t v : kTickHookVectors) m_.call_vector(v);
}

uint32_t Os::ticks() const { return m_.raw_read32(kTicks); }
uint8_t Os::sys_flag() const { return m_.raw_read(kSysFlag); }

bool Os::console_owned_by_os() const { return m_.vector(Pic::vector_of(Irq::Serial0)) == com1_vector_; }

void Os::poll_console() {
    // Asked at every key poll: the cheap test first.
    if (!com1_.rx_ready() || !console_owned_by_os()) return;
    while (typeahead_.size() < 16 && (com1_.status() & ProcessorSerial::kRxReady))
        typeahead_.push_back(uint16_t(com1_.io_read(com1_.base() + ProcessorSerial::kRxReg, true) & 0xFF));
}

uint16_t Os::key_read() {
    for (;;) {
        poll_console();
        if (!typeahead_.empty()) {
            uint16_t k = typeahead_.front();
            typeahead_.erase(typeahead_.begin());
            return k;
        }
        if (console_ && console_->input_ended()) end_run(StopReason::InputEnded, 0, "console input ended");
        // Block for a key only once the prompt before it has left the port.
        if (console_ && !com1_.transmitting()) console_->wait_for_key();
        m_.spend(cost::kService);
    }
}

int Os::key_status(uint16_t* key) {
    poll_console();
    if (typeahead_.empty()) return 0;
    *key = typeahead_.front();
    return 1;
}

void Os::console_putc(uint8_t c) {
    while (!(com1_.io_read(com1_.base() + ProcessorSerial::kStatusReg, true) & ProcessorSerial::kTxReady))
        m_.spend(cost::kService);
    com1_.io_write(com1_.base() + ProcessorSerial::kTxReg, c, true);
}

void Os::drain_console() {
    auto busy = [this] {
        return com1_.transmitting() || std::any_of(line_busy.begin(), line_busy.end(), [](auto& b) { return b(); });
    };
    Time limit = m_.now() + kSec;
    while (busy() && m_.now() < limit) m_.run_until(m_.now() + 10 * kUs);
    if (console_) console_->flush();
}

void Os::exit(int status) { end_run(StopReason::Exit, status, ""); }

void Os::end_run(StopReason reason, int status, const std::string& message) {
    m_.begin_end(reason, status, message);
    drain_console();
    m_.stop(reason, status, message);
}

uint16_t Os::dos_alloc(uint16_t paragraphs, uint16_t* seg) {
    int pick = -1;
    uint16_t largest = 0;
    for (size_t i = 0; i < arena_.size(); ++i) {
        const Block& b = arena_[i];
        if (b.used) continue;
        largest = std::max(largest, b.paras);
        if (b.paras < paragraphs) continue;
        // First fit keeps the lowest, best fit the smallest, last fit the highest.
        if (pick < 0 || strategy_ == 2 || (strategy_ == 1 && b.paras < arena_[size_t(pick)].paras)) pick = int(i);
    }
    if (pick < 0 || paragraphs == 0) {
        *seg = largest;
        return 8;
    }
    Block& b = arena_[size_t(pick)];
    Block used{0, paragraphs, true};
    if (strategy_ == 2) {
        // Last fit takes the top of the highest block.
        used.seg = uint16_t(b.seg + b.paras - paragraphs);
        b.paras = uint16_t(b.paras - paragraphs);
        arena_.insert(arena_.begin() + pick + 1, used);
    } else {
        used.seg = b.seg;
        b.seg = uint16_t(b.seg + paragraphs);
        b.paras = uint16_t(b.paras - paragraphs);
        arena_.insert(arena_.begin() + pick, used);
    }
    arena_.erase(std::remove_if(arena_.begin(), arena_.end(), [](const Block& x) { return !x.used && !x.paras; }),
                 arena_.end());
    *seg = used.seg;
    return 0;
}

uint16_t Os::dos_free(uint16_t seg) {
    auto it = std::find_if(arena_.begin(), arena_.end(), [&](const Block& b) { return b.used && b.seg == seg; });
    if (it == arena_.end()) return 9;  // invalid memory block
    it->used = false;
    // Merge neighbouring free blocks.
    for (size_t i = 0; i + 1 < arena_.size();) {
        if (!arena_[i].used && !arena_[i + 1].used) {
            arena_[i].paras = uint16_t(arena_[i].paras + arena_[i + 1].paras);
            arena_.erase(arena_.begin() + long(i) + 1);
        } else {
            ++i;
        }
    }
    return 0;
}

FarPtr Os::farmalloc(uint32_t bytes) {
    if (bytes == 0 || bytes > 0xFFFF0) return FarPtr();
    uint16_t seg;
    if (dos_alloc(uint16_t((bytes + 15) / 16), &seg) != 0) return FarPtr();
    return FarPtr(seg, 0);
}

void Os::farfree(FarPtr p) {
    if (!p.is_null()) dos_free(p.seg);
}

}  // namespace sim
