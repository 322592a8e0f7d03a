/*
 * Builds the serial board in two passes over the machine description: first the UARTs and their
 * interrupt wiring, then the far ends, which can only be connected to UARTs that exist. Port n
 * sits at index n - 3 of the board's arrays, and a null UART there makes later steps skip the
 * port. The machine owns the parts made here, while the board struct only points at them. The
 * validators describe the key values that the builder then parses by position.
 */
#include "sim/boards/expansion_uarts.h"

#include <array>

#include "sim/chips/ox16c950.h"
#include "sim/chips/uart16550.h"
#include "sim/chips/uart16850.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/host/machine_desc.h"
#include "sim/host/setup_error.h"
#include "sim/processor/pic.h"
#include "sim/wiring/line_ends.h"
#include "sim/wiring/serial_devices.h"
#include "sim/wiring/uart_fixtures.h"

namespace sim {

bool valid_uart_kind(const std::string& v) { return v == "550" || v == "850" || v == "950" || v == "absent"; }

// A cross-link is "cross:" plus one digit, 7 characters in all. For port 3, "cross:6" passes,
// while "cross:3" (the port itself) and "cross:9" do not.
bool valid_uart_end(int port, const std::string& v) {
    if (v == "rs485" || check_line_end(v)) return true;
    if (v.size() == 7 && v.compare(0, 6, "cross:") == 0) {
        int other = v[6] - '0';
        return other >= 3 && other <= 8 && other != port;
    }
    return false;
}

void add_expansion_uarts(Controller& c) {
    Machine& m = c.m();
    auto& board = m.own(std::make_unique<ExpansionUarts>());
    c.uarts = &board;
    static constexpr Irq kLines[3] = {Irq::Int0, Irq::Int1, Irq::Int4};
    for (int i = 0; i < 3; ++i) board.line[i] = &m.own(std::make_unique<UartIrqLine>(*c.pic, kLines[i]));

    for (int n = 3; n <= 8; ++n) {
        std::string kind = c.desc.get("com" + std::to_string(n) + "-uart", "550");
        uint16_t base = uint16_t(0x10 + 8 * (n - 3));
        Uart16550* u = nullptr;
        if (kind == "850")
            u = &m.own(std::make_unique<Uart16850>(m, base));
        else if (kind == "950")
            u = &m.own(std::make_unique<Ox16c950>(m, base));
        else if (kind != "absent")
            u = &m.own(std::make_unique<Uart16550>(m, base));
        board.uart[n - 3] = u;
        if (!u) continue;
        UartIrqLine* line = board.line[(n - 3) % 3];
        int input = (n - 3) / 3;
        u->on_irq = [line, input](bool on) { line->set(input, on); };
    }

    // Far ends. A cross-link named on either port joins both first; the
    // other port's own setting then gives way only where it is the program's
    // default (or names the link back): a user's setting for it is refused.
    auto key = [](int n) { return "com" + std::to_string(n); };
    std::array<int, 6> partner{};  // the port at a cross-link's other side, or 0
    for (int n = 3; n <= 8; ++n) {
        std::string end = c.desc.get(key(n), "none");
        // A port already taken as the other side is skipped, so com3=cross:6 together with
        // com6=cross:3 makes one link, not two.
        if (!board.com(n) || partner[n - 3] || end.compare(0, 6, "cross:") != 0) continue;
        int other = end[6] - '0';
        // With com3=cross:6 and com4=cross:6, COM6 already has COM3 as its partner when n is 4, so
        // the second link is refused.
        if (!board.com(other) || partner[other - 3])
            throw SetupError(kStatusRefusedSetting, "COM" + std::to_string(n) + ": no free COM" +
                                                        std::to_string(other) + " to cross-link with");
        auto& link = m.own(std::make_unique<CrossLink>());
        board.end[n - 3] = link.side(0);
        board.end[other - 3] = link.side(1);
        partner[n - 3] = other;
        partner[other - 3] = n;
    }
    for (int n = 3; n <= 8; ++n) {
        Uart16550* u = board.com(n);
        if (!u) continue;
        std::string end = c.desc.get(key(n), "none");
        if (int p = partner[n - 3]) {
            // The source of the setting counts, not just its value: a "none" given by the user on
            // a linked port is refused, a default "none" gives way.
            if (c.desc.from(key(n)) != Source::Default && end != "cross:" + std::to_string(p))
                throw SetupError(kStatusRefusedSetting, "COM" + std::to_string(n) + ": the cross-link from COM" +
                                                            std::to_string(p) + " is its far end, so " + key(n) + "=" +
                                                            end + " cannot be used");
        } else if (end == "rs485") {
            // The first rs485 port creates the bus and later ones join it.
            if (!board.bus) board.bus = &m.own(std::make_unique<Rs485Bus>(m));
            board.end[n - 3] = board.bus->attach();
        } else if (end != "none") {
            board.end[n - 3] = add_line_end(c, end, "COM" + std::to_string(n));
        }
        // A port whose end is still null stays unconnected here; attach_q239's boot hook looks for
        // that null.
        if (board.end[n - 3]) u->connect(board.end[n - 3]);
    }

    c.os->line_busy.push_back([&board] {
        for (Uart16550* u : board.uart)
            if (u && u->transmitting()) return true;
        return false;
    });
}

}  // namespace sim
