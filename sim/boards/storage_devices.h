// The controller's non-volatile memories: the clock chip with its RAM, the
// 2 KB serial EEPROM and the flash chip, each working on its file in the
// state folder.
#pragma once

namespace sim {

struct Controller;

// Builds the devices into a controller whose Os exists (called by build_controller).
void add_storage_devices(Controller& c);

}  // namespace sim
