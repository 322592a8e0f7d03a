// The expansion board on the bus. All boards answer from I/O port 0, so a
// machine carries one, named by the machine key board=NAME.
#pragma once

#include <vector>

namespace sim {

struct Controller;

// What a board brings, for the machine keys that set its parts.
struct BoardParts {
    int axes = 0;                   // encoder axes
    int ai = -1;                    // analog inputs; -1: not an analog board
    bool di = false, dout = false;  // DI lines; DO lines or relays
    bool nand = false;
    bool on_uart_ports = false;  // answers where COM3..COM8's UARTs would
};

struct BoardDef {
    const char* name;
    const char* help;
    void (*attach)(Controller& c);  // builds the board's devices into the controller
    BoardParts parts = {};
};

// Every board the simulator knows; each board family adds its rows.
const std::vector<BoardDef>& expansion_boards();
const BoardDef* find_board(const char* name);
// Builds the board the description names (none: an empty bus).
void add_expansion_board(Controller& c);
// For a board that answers where a serial board's UARTs would (I/O 0x10..0x3F):
// the serial board is not in the slot, so COM3..COM8 are absent unless the
// machine names their UARTs.
void leave_out_uarts(Controller& c);

}  // namespace sim
