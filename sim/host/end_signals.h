// A run ended by a signal (INT, QUIT, TERM, HUP) or by a fault of the
// simulator gives the user's terminal back before it dies: first its whole
// screen (the panel's row and scrolling region), then its settings, then a
// line saying why, on a line of its own; then it dies of the signal as it
// would have. What a terminal nobody reads cannot take at once is dropped,
// so that the signal still ends the run. One handler for all of them, so
// that the order never depends on which part of the simulator was set up
// first.
#pragma once

#include <string>

struct termios;

namespace sim {

// What gives the screen back, written to fd; an empty text: nothing to give back.
void give_back_screen_on_signals(int fd, const std::string& text);
// The settings standard input's terminal gets back; null: none to put back.
void give_back_terminal_on_signals(const termios* saved);

}  // namespace sim
