// The controller's non-volatile memories: the clock chip with its RAM, the
// 2 KB serial EEPROM and the flash chip, loaded from the state folder when the
// controller is built and saved there when the run ends or the machine resets.
#pragma once

namespace sim {

struct Controller;

// Builds the devices into a controller whose Os exists (called by build_controller).
void add_storage_devices(Controller& c);

}  // namespace sim
