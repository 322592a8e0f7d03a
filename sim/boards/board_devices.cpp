/*
 * Creates the watchdogs, display driver and LED inside the machine, which owns them, and leaves
 * plain pointers to them on the controller. The rest of their behaviour is tied in through hooks:
 * boot sets the display up, refresh feeds both watchdogs, and tick polls the panel. The panel is
 * optional, so its pointer and callbacks are set only when it is shown.
 */
#include "sim/boards/board_devices.h"

#include <unistd.h>

#include <memory>

#include "sim/chips/external_watchdog.h"
#include "sim/chips/max7219.h"
#include "sim/chips/status_led.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/host/panel.h"
#include "sim/processor/pio.h"
#include "sim/processor/processor_watchdog.h"

namespace sim {

namespace {
constexpr int kDin = 5, kLoad = 6, kClk = 26, kLed = 19, kExtWdt = 25;

// Writes the pin latches as the OS's start-up code does, without bus cost.
void set_pin(Machine& m, Pio& pio, int pin, bool high) {
    // Both port halves live in one 32-bit latch, so the other pins are kept and only the half
    // holding this pin is written: pin 26 goes out as bit 10 of 0xFF7A.
    uint32_t d = pio.data_latch();
    d = high ? (d | (1u << pin)) : (d & ~(1u << pin));
    uint16_t port = pin < 16 ? 0xFF74 : 0xFF7A;
    m.io_write(port, uint16_t(pin < 16 ? d : d >> 16), true);
}
}  // namespace

void os_display_setup(Machine& m, Pio& pio) {
    static constexpr uint16_t frames[] = {0x0C01, 0x0F00, 0x0900, 0x0A07, 0x0B04};
    for (uint16_t f : frames) {
        // Bits go out highest first, so 0x0A07 sends register 0x0A and then its value 0x07.
        for (int bit = 15; bit >= 0; --bit) {
            set_pin(m, pio, kDin, (f >> bit) & 1);
            set_pin(m, pio, kClk, true);
            set_pin(m, pio, kClk, false);
        }
        // The MAX7219 takes over the 16 shifted bits on the rising edge of LOAD, so the line has
        // to go low first.
        set_pin(m, pio, kLoad, false);
        set_pin(m, pio, kLoad, true);
    }
}

void add_board_devices(Controller& c) {
    Machine& m = c.m();
    Pio& pio = *c.pio;
    auto* wdt = &m.own(std::make_unique<ProcessorWatchdog>(m));
    auto* ext = &m.own(std::make_unique<ExternalWatchdog>(m, pio, kExtWdt));
    auto* display = &m.own(std::make_unique<Max7219>(pio, kDin, kLoad, kClk));
    auto* led = &m.own(std::make_unique<StatusLed>(m, pio, kLed));
    c.wdt = wdt;
    c.ext_wdt = ext;
    c.display = display;
    c.led = led;

    Os& os = *c.os;
    // The display driver keeps its registers through a reset; the OS sets it up again.
    os.boot_hooks.push_back([&m, &pio] { os_display_setup(m, pio); });
    os.refresh_hooks.push_back([wdt, ext] {
        wdt->refresh();
        ext->refresh();
    });

    // The panel: panel=on always; auto when standard error is the terminal of a host-console run.
    std::string mode = c.desc.get("panel", "auto");
    auto* host = dynamic_cast<HostConsole*>(c.console);
    bool tty = isatty(2);
    bool show = mode == "on" || (mode == "auto" && host && tty);
    if (!show) return;
    auto* panel =
        &m.own(std::make_unique<Panel>(m, *display, *led, 2, tty ? Panel::Style::StatusLine : Panel::Style::Lines));
    // attach_dio looks at this pointer only while it attaches a board, so the panel must exist by
    // then for the board to appear on it.
    c.panel = panel;
    display->on_change = [panel] { panel->mark_dirty(); };
    led->on_change = [panel] { panel->mark_dirty(); };
    os.tick_hooks.push_back([panel] { panel->poll(); });
    c.save_hooks.push_back([panel] { panel->close(); });
}

}  // namespace sim
