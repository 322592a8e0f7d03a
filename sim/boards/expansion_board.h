// The expansion board on the bus. All boards answer from I/O port 0, so a
// machine carries one, named by the machine key board=NAME.
#pragma once

#include <vector>

namespace sim {

struct Controller;

struct BoardDef {
    const char* name;
    const char* help;
    void (*attach)(Controller& c);  // builds the board's devices into the controller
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
