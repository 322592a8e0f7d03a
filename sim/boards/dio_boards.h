// The digital I/O boards and the serial boards' DIO lines as expansion
// boards: one row each in the board table, built from DioBoard (and, on the
// Q237 and Q238, the board's serial EEPROM on PIO26/PIO14/PIO4, kept in the
// state folder). Machine keys di-on (inputs switched on, fixed or changing
// at virtual times) and dio-loop (the DO-to-DI loopback plug); the outputs
// are shown on the panel.
#pragma once

#include <string>

namespace sim {

struct Controller;
struct BoardDef;

void attach_q237(Controller& c);
void attach_q238(Controller& c);
void attach_q235(Controller& c);
void attach_q236(Controller& c);
void attach_q241(Controller& c);
void attach_q242(Controller& c);
void attach_q405(Controller& c);
void attach_q401(Controller& c);
void attach_q406(Controller& c);
void attach_q402(Controller& c);
void attach_q404(Controller& c);
void attach_q403(Controller& c);

// For the machine-key table.
bool check_di_on(const std::string& v);
bool check_dio_loop(const std::string& v);

}  // namespace sim
