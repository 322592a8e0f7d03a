#include "sim/boards/serial_boards.h"

#include <memory>
#include <string>

#include "sim/boards/expansion_uarts.h"
#include "sim/chips/uart16550.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/wiring/uart_fixtures.h"

namespace sim {

void attach_q239(Controller& c) {
    // The board is built before the UARTs, which read their kind from the description.
    for (int n = 3; n <= 5; ++n) {
        std::string key = "com" + std::to_string(n) + "-uart";
        if (!c.desc.has(key)) c.desc.set(key, "950");
    }
    // The pairs go on once the UARTs exist: at the first boot, for every port left without a far end.
    c.os->boot_hooks.push_back([&c] {
        ExpansionUarts* board = c.uarts;
        if (!board) return;
        for (int n = 3; n <= 5; ++n) {
            Uart16550* u = board->com(n);
            if (!u || board->end[n - 3]) continue;
            auto& pair = c.m().own(std::make_unique<Rs485Bus>(c.m()));
            board->end[n - 3] = pair.attach();
            u->connect(board->end[n - 3]);
        }
    });
}

}  // namespace sim
