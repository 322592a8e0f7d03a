// The controller's on-board devices beyond the processor: the processor and
// external watchdogs, the display driver, the LED and the panel that shows
// them, with the OS's part in them (refresh while the system flag is 1, the
// display set-up at start-up).
#pragma once

namespace sim {

struct Controller;

// Builds the devices into a controller whose Os exists (called by build_controller).
void add_board_devices(Controller& c);

// The OS's start-up set-up of the display driver, clocked in over its pins:
// normal operation, test off, no decode, intensity 7, scan limit 4.
class Machine;
class Pio;
void os_display_setup(Machine& m, Pio& pio);

}  // namespace sim
