// Serial boards that need more than the expansion UARTs' own keys.
#pragma once

namespace sim {

struct Controller;

// board=q239: COM3 to COM5 on OX16C950 UARTs (unless comN-uart names another
// kind), each behind a two-wire RS-485 transceiver whose driver the UART's
// DTR enables. A port with no far end given is alone on its own pair, where
// its receiver hears what its driver sends; comN=rs485 puts ports on one bus.
void attach_q239(Controller& c);

}  // namespace sim
