// The encoder counter boards as expansion boards (board=q962, board=q961),
// with what drives their axes: machine keys enc-board (generation), enc-cpld,
// and per axis encN (shaft speed schedule), encN-signal and encN-index.
#pragma once

#include <string>

namespace sim {

struct Controller;

void attach_q962(Controller& c);
void attach_q961(Controller& c);

// For the machine-key table.
bool valid_enc_schedule(const std::string& v);
bool valid_enc_signal(const std::string& v);
bool valid_enc_index(const std::string& v);

}  // namespace sim
