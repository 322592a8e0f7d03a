// A fixed busy program (both processor serial ports in loopback, driven by
// their interrupts; a FIFO UART on the expansion board, polled; the OS tick
// and a program hook on it; the timers and the PIO) whose whole bus trace and
// final virtual time are folded into one digest. Any change to when an event
// runs, when an interrupt is taken or what a hal call costs changes it.
#include <gtest/gtest.h>

#include <cstdint>

#include "hal/hal.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/line_ends.h"

using namespace sim;

namespace {

constexpr uint16_t kEoi = 0xFF22;
constexpr uint16_t kCom1 = 0xFF80, kCom2 = 0xFF10;
constexpr uint16_t kCom3 = 0x10;  // 16550 on the expansion board
constexpr uint16_t kPioData = 0xFF74;
constexpr FarPtr kTicks = MK_FP(0x0040, 0x006C);

struct PortState {
    uint16_t base;
    uint8_t vector;
    uint32_t sent = 0, received = 0, wrong = 0;
    uint32_t to_send = 0;
    static uint8_t pattern(uint32_t i) { return uint8_t(i * 13 + (i >> 7)); }

    void isr() {
        uint16_t st = hal_inw(uint16_t(base + 2));
        if (st & ProcessorSerial::kRxReady) {
            if (uint8_t(hal_inw(uint16_t(base + 6))) != pattern(received)) ++wrong;
            ++received;
        }
        if ((st & ProcessorSerial::kTxReady) && sent < to_send) {
            hal_outw(uint16_t(base + 4), pattern(sent++));
            if (sent == to_send) hal_outw(base, uint16_t(hal_inw(base) & ~ProcessorSerial::kTxInt));
        }
        hal_outw(kEoi, vector);
    }
};

PortState g_com1{kCom1, 0x14}, g_com2{kCom2, 0x11};
uint32_t g_hook_ticks = 0;

void isr_com1() { g_com1.isr(); }
void isr_com2() { g_com2.isr(); }
void isr_tick_hook() {
    // A user hook at 0x1C: every 50 ms it blinks the LED pin.
    if (++g_hook_ticks % 50 == 0) hal_outw(kPioData, uint16_t(hal_inw(kPioData) ^ 0x0008));
}

void set_vector(uint8_t n, IsrFn fn) { hal_poked(MK_FP(0, uint16_t(n * 4)), hal_isr_address(fn).raw()); }

// FNV-1a over every field of every traced access.
struct Digest {
    uint64_t h = 14695981039346656037ull;
    uint64_t entries = 0;
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(const TraceEntry& e) {
        add(e.time);
        add(uint64_t(e.addr) << 32 | e.value);
        add(uint64_t(uint8_t(e.kind)) << 16 | uint64_t(e.width) << 8 | (e.iflag ? 1 : 0));
        ++entries;
    }
};

void open_port(PortState& p, uint32_t bytes, uint16_t pic_control) {
    p.to_send = bytes;
    hal_outw(uint16_t(p.base + 8), 22);  // 115200 at 40 MHz
    hal_outw(p.base, 0x01E1);            // mode 1, receiver, transmitter, both interrupts
    hal_outw(pic_control, 0x0003);       // priority 3, unmasked
}

TEST(BusTraceDigest, BusyProgramRunsTheSameAccessesAtTheSameTimes) {
    g_com1 = {kCom1, 0x14};
    g_com2 = {kCom2, 0x11};
    g_hook_ticks = 0;
    auto c = make_test_controller("clock=40,com3=loopback,com3-uart=550");
    Machine& m = c->m();
    LoopbackEnd plug1, plug2;
    c->com1->connect(&plug1);
    c->com2->connect(&plug2);
    Digest d;
    m.trace_io = m.trace_mem = true;
    m.on_access = [&d](const TraceEntry& e) { d.add(e); };

    uint16_t f = hal_save_disable();
    set_vector(0x14, isr_com1);
    set_vector(0x11, isr_com2);
    set_vector(0x1C, isr_tick_hook);
    open_port(g_com1, 1500, 0xFF44);
    open_port(g_com2, 900, 0xFF42);
    hal_outw(0xFF5A, 5000);  // timer 1: continuous, read by the loop
    hal_outw(0xFF5E, 0xC001);
    hal_outb(kCom3 + 2, 0x87);  // FIFO on, both cleared, trigger at 8
    hal_outb(kCom3 + 3, 0x83);
    hal_outb(kCom3 + 0, 8);  // 115200
    hal_outb(kCom3 + 1, 0);
    hal_outb(kCom3 + 3, 0x03);
    hal_restore(f);

    uint32_t com3_sent = 0, com3_received = 0, com3_wrong = 0;
    uint32_t timer_sum = 0;
    while (hal_peekd(kTicks) < 200) {
        // The program's own work: a protected read of its counters, the timer, the FIFO port.
        f = hal_save_disable();
        uint32_t seen = g_com1.received + g_com2.received;
        hal_restore(f);
        timer_sum += hal_inw(0xFF58) + seen;
        uint8_t lsr = hal_inb(kCom3 + 5);
        if ((lsr & 0x20) && com3_sent < 2000)
            for (int i = 0; i < 16 && com3_sent < 2000; ++i) hal_outb(kCom3, uint8_t(com3_sent++ * 7));
        while (hal_inb(kCom3 + 5) & 0x01)
            if (hal_inb(kCom3) != uint8_t(com3_received++ * 7)) ++com3_wrong;
        m.trace.clear();  // the digest has them
    }
    m.trace_io = m.trace_mem = false;
    d.add(m.now());

    // The program did its work: every byte back in order, and enough traffic
    // that the digest covers the serial paths.
    EXPECT_EQ(g_com1.wrong + g_com2.wrong + com3_wrong, 0u);
    EXPECT_EQ(g_com1.received, g_com1.to_send);
    EXPECT_EQ(g_com2.received, g_com2.to_send);
    EXPECT_GT(com3_received, 1500u);
    EXPECT_GE(g_hook_ticks, 199u);
    EXPECT_NE(timer_sum, 0u);
    // Recorded from the machine as it was before the host-side speed work.
    EXPECT_EQ(d.entries, 343760u);
    EXPECT_EQ(m.now(), 200002800000u);
    EXPECT_EQ(d.h, 11243360071075722827u);
}

}  // namespace
