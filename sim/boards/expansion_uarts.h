// The serial expansion board: six UARTs for COM3 to COM8 at I/O 0x10 + 8 x (n - 3),
// each of the kind the machine description names (comN-uart), on three shared
// interrupt lines (COM3+COM6 on INT0, COM4+COM7 on INT1, COM5+COM8 on INT4),
// with the far end of each port's line (comN).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "sim/processor/machine.h"

namespace sim {

struct Controller;
class Uart16550;
class UartIrqLine;
class LineEnd;
class Rs485Bus;

struct ExpansionUarts {
    std::array<Uart16550*, 6> uart{};  // COM3..COM8; null where no UART answers
    std::array<LineEnd*, 6> end{};     // the far end of each port's line, or null
    std::array<UartIrqLine*, 3> line{};
    Rs485Bus* bus = nullptr;  // when a port is on the RS-485 bus
    Uart16550* com(int n) const { return n >= 3 && n <= 8 ? uart[n - 3] : nullptr; }
};

// Builds the board into a controller (called by build_controller).
void add_expansion_uarts(Controller& c);
// For the machine-key table.
bool valid_uart_kind(const std::string& v);
bool valid_uart_end(int port, const std::string& v);

}  // namespace sim
