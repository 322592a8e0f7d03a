// The platform interface the kit is written against: port I/O, the interrupt
// flag, far memory, interrupt vectors and the operating system services.
// Every call is one step of the machine; nothing here advances by itself.
#pragma once

#include <cstdint>

// A segment:offset pointer into the 1 MB physical address space. Stored as
// a 32-bit value with the segment in the high word, as a far pointer is.
struct FarPtr {
    uint16_t off = 0;
    uint16_t seg = 0;

    constexpr FarPtr() = default;
    constexpr FarPtr(uint16_t s, uint16_t o) : off(o), seg(s) {}

    constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & 0xFFFFFu; }
    constexpr uint32_t raw() const { return (uint32_t(seg) << 16) | off; }
    static constexpr FarPtr from_raw(uint32_t v) { return FarPtr(uint16_t(v >> 16), uint16_t(v)); }
    constexpr bool is_null() const { return seg == 0 && off == 0; }
    // Offset arithmetic wraps inside the segment, as far pointers do.
    constexpr FarPtr operator+(int32_t d) const { return FarPtr(seg, uint16_t(off + d)); }
    constexpr bool operator==(const FarPtr& o) const { return seg == o.seg && off == o.off; }
};

constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) { return FarPtr(seg, off); }

// Port I/O: the processor's peripheral block from 0xFF00, the expansion bus from 0.
uint8_t hal_inb(uint16_t port);
void hal_outb(uint16_t port, uint8_t value);
uint16_t hal_inw(uint16_t port);
void hal_outw(uint16_t port, uint16_t value);

// Interrupt flag. hal_save_disable returns the old flag word (bit 9 = IF).
void hal_disable();
void hal_enable();
uint16_t hal_save_disable();
void hal_restore(uint16_t flags);

// Far memory access.
uint8_t hal_peekb(FarPtr p);
uint16_t hal_peekw(FarPtr p);
uint32_t hal_peekd(FarPtr p);
void hal_pokeb(FarPtr p, uint8_t v);
void hal_pokew(FarPtr p, uint16_t v);
void hal_poked(FarPtr p, uint32_t v);

// Interrupt handlers: a host function gets a far address that can be stored
// in the vector table like any other handler address.
using IsrFn = void (*)();
FarPtr hal_isr_address(IsrFn fn);

// Far heap in the machine's RAM (blocks taken from the operating system).
FarPtr hal_farmalloc(uint32_t bytes);
void hal_farfree(FarPtr p);

// BIOS keyboard service: function 0x00 waits for and removes a key word;
// function 0x11 reports whether one waits (returns 1 and the word) or not (0).
uint16_t hal_key_read();
int hal_key_status(uint16_t* key);

// DOS fast console output of one character.
void hal_console_putc(uint8_t c);

// DOS memory allocation. Strategy 0 first fit, 1 best fit, 2 last fit.
uint16_t hal_dos_get_strategy();
void hal_dos_set_strategy(uint16_t strategy);
// Allocates paragraphs; returns 0 and the segment, or the DOS error code
// (8: not enough memory) and the largest block available in *seg.
uint16_t hal_dos_alloc(uint16_t paragraphs, uint16_t* seg);
uint16_t hal_dos_free(uint16_t seg);

// Program exit with a status; never returns.
[[noreturn]] void hal_exit(int status);
