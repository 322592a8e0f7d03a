// One user of a state folder at a time: a file lock on the folder's ".lock"
// file, which the kernel drops when the process ends, however it ends, so a
// killed run never leaves the folder locked. The holder writes its process
// number and program name into the file, so that a run refused can name it.
#pragma once

#include <memory>
#include <string>

namespace sim {

class StateLock;

// Takes the lock of the folder for this process before any of its files is
// opened; controllers of one process share it. Throws SetupError: the
// folder in use by another process, or a folder that cannot be used. A
// folder that can be read but not written gets no lock (null): nothing in
// it can be changed by this run or by another of the same user.
std::shared_ptr<StateLock> lock_state_folder(const std::string& dir);

// Just before an exec that goes on with the same run (the restart after a
// watchdog reset): the locks held stay open in the new image, which takes
// them over when it locks the same folder again.
void keep_state_locks_across_exec();

}  // namespace sim
