// A small test program (not a deliverable): greets, reads a line with echo,
// prints it back, waits on the tick counter ("wait"), stays busy for good
// without reading keys ("busy"), lets the watchdog reset the controller
// ("reset"), shows 8. on the display's first digit ("show"), and exits with
// the status typed. With the argument "stream" it
// writes numbered lines to the console for good; with "com3 N" it writes N
// numbered lines to COM3's UART and ends at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hal/hal.h"

static void put(const char* s) {
    while (*s) hal_console_putc(uint8_t(*s++));
}

// One frame to the display driver: DIN PIO5, LOAD PIO6 (0xFF74), clock PIO26 (bit 10 of 0xFF7A).
static void show_frame(uint16_t frame) {
    for (int b = 15; b >= 0; --b) {
        uint16_t d = hal_inw(0xFF74);
        hal_outw(0xFF74, (frame >> b) & 1 ? uint16_t(d | 0x20) : uint16_t(d & ~0x20));
        hal_outw(0xFF7A, uint16_t(hal_inw(0xFF7A) | 0x0400));
        hal_outw(0xFF7A, uint16_t(hal_inw(0xFF7A) & ~0x0400));
    }
    hal_outw(0xFF74, uint16_t(hal_inw(0xFF74) & ~0x40));
    hal_outw(0xFF74, uint16_t(hal_inw(0xFF74) | 0x40));
}

int main(int argc, char** argv) {
    char buf[128];
    put("echo test program\r\n");
    for (int i = 1; i < argc; ++i) {
        std::snprintf(buf, sizeof buf, "arg %d: %s\r\n", i, argv[i]);
        put(buf);
    }
    if (argc > 1 && std::strcmp(argv[1], "stream") == 0) {
        for (unsigned n = 0;; ++n) {
            std::snprintf(buf, sizeof buf, "line %u\r\n", n);
            put(buf);
        }
    }
    if (argc > 2 && std::strcmp(argv[1], "com3") == 0) {
        // 115200 8N1, FIFOs on; a byte whenever the transmit FIFO is empty.
        hal_outb(0x13, 0x80);
        hal_outb(0x10, 8);
        hal_outb(0x11, 0);
        hal_outb(0x13, 0x03);
        hal_outb(0x12, 0x07);
        for (int n = 0; n < std::atoi(argv[2]); ++n) {
            std::snprintf(buf, sizeof buf, "line %d\r\n", n);
            for (const char* p = buf; *p; ++p) {
                while (!(hal_inb(0x15) & 0x20)) {
                }
                hal_outb(0x10, uint8_t(*p));
            }
        }
        return 0;
    }
    for (;;) {
        put("> ");
        char line[64];
        int n = 0;
        for (;;) {
            uint16_t k = hal_key_read();
            uint8_t c = uint8_t(k);
            if (c == 13) break;
            if (n < 63) line[n++] = char(c);
            hal_console_putc(c);
        }
        line[n] = 0;
        put("\r\n");
        if (std::strcmp(line, "wait") == 0) {
            // Half a second on the tick counter.
            uint32_t t0 = hal_peekd(MK_FP(0x40, 0x6C));
            while (hal_peekd(MK_FP(0x40, 0x6C)) - t0 < 500) {
            }
            put("waited\r\n");
            continue;
        }
        if (std::strcmp(line, "busy") == 0) {
            // Busy for good, as a program stuck on a device that never answers: no key is read again.
            for (;;) hal_peekd(MK_FP(0x40, 0x6C));
        }
        if (std::strcmp(line, "show") == 0) {
            show_frame(0x01FF);
            put("shown\r\n");
            continue;
        }
        if (std::strcmp(line, "reset") == 0) {
            // The system flag off and no refresh of our own: the watchdog resets the controller.
            hal_pokeb(MK_FP(0x40, 0x7A), 0);
            for (;;) hal_peekd(MK_FP(0x40, 0x6C));
        }
        if (std::strncmp(line, "exit ", 5) == 0) return std::atoi(line + 5);
        std::snprintf(buf, sizeof buf, "you typed [%s]\r\n", line);
        put(buf);
    }
}
