// The simulator library as this run loaded it, while the launcher's build lock
// still kept any build from replacing it.
#pragma once

namespace sim {

// True once the library file this run loaded has been replaced or removed (a
// build relinked it): a program started again now would load another library.
bool simulator_replaced();

}  // namespace sim
