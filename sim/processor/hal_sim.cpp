// The hal on the simulated controller: each call costs its clocks on the
// current machine, then does its work there.
#include "hal/hal.h"
#include "sim/firmware/os.h"
#include "sim/processor/machine.h"

using sim::Machine;
namespace cost = sim::cost;

namespace {
// Looked up on each use and dereferenced unchecked, so a machine must be current before any hal
// call.
inline Machine& M() { return *Machine::current(); }
}  // namespace

uint8_t hal_inb(uint16_t port) {
    Machine& m = M();
    // The port is read before the clocks are spent, so the value is the one at the start of the
    // call.
    uint8_t v = uint8_t(m.io_read(port, false));
    m.spend(cost::kIo);
    return v;
}

void hal_outb(uint16_t port, uint8_t value) {
    Machine& m = M();
    // The device sees the write first; the clocks pass afterwards.
    m.io_write(port, value, false);
    m.spend(cost::kIo);
}

uint16_t hal_inw(uint16_t port) {
    Machine& m = M();
    uint16_t v = m.io_read(port, true);
    m.spend(cost::kIo);
    return v;
}

void hal_outw(uint16_t port, uint16_t value) {
    Machine& m = M();
    m.io_write(port, value, true);
    m.spend(cost::kIo);
}

void hal_disable() {
    // The flag changes before the clocks are spent, so they already pass with interrupts off.
    M().set_iflag(false);
    M().spend(cost::kFlag);
}

void hal_enable() {
    M().set_iflag(true);
    M().spend(cost::kFlag);
}

uint16_t hal_save_disable() {
    Machine& m = M();
    // Only bit 0x0200 carries the state. Pairs can nest: an inner save made with interrupts off
    // returns 0, and restoring that keeps them off.
    uint16_t f = m.iflag() ? 0x0200 : 0;
    m.set_iflag(false);
    m.spend(cost::kFlag);
    return f;
}

void hal_restore(uint16_t flags) {
    Machine& m = M();
    m.set_iflag(flags & 0x0200);
    m.spend(cost::kFlag);
}

uint8_t hal_peekb(FarPtr p) {
    Machine& m = M();
    // As with ports, the byte is fetched before its clocks pass.
    uint8_t v = m.mem_read(p.linear());
    m.spend(cost::kMem);
    return v;
}

uint16_t hal_peekw(FarPtr p) {
    Machine& m = M();
    // A word at offset 0xFFFF takes its high byte from offset 0 of the same segment.
    uint16_t v = uint16_t(m.mem_read(p.linear()) | m.mem_read((p + 1).linear()) << 8);
    m.spend(cost::kMem);
    return v;
}

uint32_t hal_peekd(FarPtr p) {
    // Two word reads: an interrupt between them can change the value.
    uint16_t lo = hal_peekw(p);
    uint16_t hi = hal_peekw(p + 2);
    return lo | uint32_t(hi) << 16;
}

void hal_pokeb(FarPtr p, uint8_t v) {
    Machine& m = M();
    m.mem_write(p.linear(), v);
    m.spend(cost::kMem);
}

void hal_pokew(FarPtr p, uint16_t v) {
    Machine& m = M();
    // Low byte first: 0x1234 puts 0x34 at p and 0x12 at p + 1. The clocks are charged once for the
    // whole word.
    m.mem_write(p.linear(), uint8_t(v));
    m.mem_write((p + 1).linear(), uint8_t(v >> 8));
    m.spend(cost::kMem);
}

void hal_poked(FarPtr p, uint32_t v) {
    // Two separate word writes, so between them memory holds the new low half beside the old high
    // half.
    hal_pokew(p, uint16_t(v));
    hal_pokew(p + 2, uint16_t(v >> 16));
}

// Costs no clocks, unlike the memory and port calls.
FarPtr hal_isr_address(IsrFn fn) { return M().handler_address(fn); }

FarPtr hal_farmalloc(uint32_t bytes) {
    // Service calls charge their clocks before the work, the reverse of port and memory access, so
    // the allocation happens after that time has passed.
    M().spend(cost::kService);
    return M().os().farmalloc(bytes);
}

void hal_farfree(FarPtr p) {
    M().spend(cost::kService);
    M().os().farfree(p);
}

uint16_t hal_key_read() {
    M().spend(cost::kService);
    return M().os().key_read();
}

int hal_key_status(uint16_t* key) {
    // The clocks pass before the status is taken, so it is as fresh as the return to the caller.
    M().spend(cost::kService);
    return M().os().key_status(key);
}

void hal_console_putc(uint8_t c) {
    M().spend(cost::kService);
    M().os().console_putc(c);
}

uint16_t hal_dos_get_strategy() {
    M().spend(cost::kService);
    return M().os().get_strategy();
}

void hal_dos_set_strategy(uint16_t strategy) {
    M().spend(cost::kService);
    M().os().set_strategy(strategy);
}

uint16_t hal_dos_alloc(uint16_t paragraphs, uint16_t* seg) {
    // Charged whether or not the allocation succeeds; the result code goes back to the caller
    // unchanged.
    M().spend(cost::kService);
    return M().os().dos_alloc(paragraphs, seg);
}

uint16_t hal_dos_free(uint16_t seg) {
    M().spend(cost::kService);
    return M().os().dos_free(seg);
}

// The one system call here that charges no clocks.
void hal_exit(int status) { M().os().exit(status); }
