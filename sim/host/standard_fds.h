// Standard input, output and error that a run or a tool was started without.
// A descriptor it opens later (the folder's lock, a state file, a line end)
// would otherwise take the free number, and the console would write into it
// or read keys from it.
#pragma once

namespace sim {

// Fills each of 0, 1 and 2 that is closed: input with a pipe that has no
// writer (it reads as ended at once), output and error with a pipe that has
// no reader (a write fails with EPIPE, or raises SIGPIPE, as when the reader
// has gone). Call first thing in main. Answers a mask of those filled (bit
// n for descriptor n); -1 when they could not be filled.
int fill_closed_standard_fds();

}  // namespace sim
