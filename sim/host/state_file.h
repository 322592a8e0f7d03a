// The memory of one non-volatile chip: its file in the state folder, mapped
// shared as the chip's own bytes, so that every byte the chip takes is in
// the file at once, however the run ends. A new file is made whole under a
// temporary name (its full size allocated, so a full file system shows now
// and not as a lost write later), filled with a new chip's contents and then
// put in place. A file that cannot be the chip's is refused, never replaced.
// For a command that only reads, the chip works on a private copy and
// nothing is written or created.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sim {

enum class StateAccess { Write, ReadOnly };

struct StateFileSpec {
    std::string path;
    std::string what;                     // the chip, for messages ("the controller's EEPROM")
    size_t size = 0;                      // the chip's bytes: a file of any other size is refused
    size_t min_size = 0;                  // nonzero: files from min_size up to size are taken too (and grown to size)
    std::function<void(uint8_t*)> fresh;  // a new chip's contents (the memory is zero before)
    size_t fresh_size = 0;                // nonzero: fresh writes no further than this (the rest stays zero)
    // What an existing file holds that the chip cannot: a reason, or empty.
    std::function<std::string(const uint8_t*, size_t)> check;
};

class StateFile {
public:
    // Throws SetupError (kStatusStateFile) with a message naming the file.
    StateFile(const StateFileSpec& spec, StateAccess access);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    bool create(const StateFileSpec& spec);
    void adopt(int fd, const StateFileSpec& spec, bool write);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// What a file of the state folder that is not a plain file is, for its
// refusal ("a link", "a folder", "a pipe", "a socket", "a device").
const char* file_kind(mode_t mode);

}  // namespace sim
