// The processor's serial side of a controller: the DMA unit, COM1's modem pins,
// and the far ends of COM1 and COM2 chosen by the machine keys com1, com2 and com1-cts.
#pragma once

#include <string>

namespace sim {

struct Controller;
class Dma;
class LineEnd;

void add_serial_devices(Controller& c);

// The far end a line setting names, for a port labelled `label`: owned by the
// machine and listed in the controller's line ends. A setting that cannot be
// had is refused (SetupError).
LineEnd* add_line_end(Controller& c, const std::string& setting, const std::string& label);

// com1-cts: "on", "off", a list like "off@0/on@300" (virtual ms after boot), or
// "signal" (every SIGUSR1 to the simulator turns CTS over).
bool check_cts_schedule(const std::string& v);
// com1: the console or any line end.
bool check_com1_end(const std::string& v);

}  // namespace sim
