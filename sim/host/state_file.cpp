/*
 * Backs a chip's memory with a file by mapping it, so that stores through the data pointer reach
 * the file without a separate save step. The constructor tries to open the file: one that exists
 * goes to adopt, which checks type, length and contents before it maps; a missing one goes to
 * create, or to plain zeroed memory when access is read-only. Both leave the mapping in data_,
 * which the destructor unmaps; the descriptor is closed by then, as a mapping outlives it.
 * Failures leave as a SetupError with kStatusStateFile, through helpers that tell a bad file from
 * a host short of descriptors or memory.
 */
#include "sim/host/state_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/host/setup_error.h"

namespace sim {

namespace {
std::string bytes(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The message promises an untouched file, so call this only while the file's contents and length
// are as they were found.
[[noreturn]] void refuse(const StateFileSpec& s, const std::string& wrong) {
    throw SetupError(kStatusStateFile, "state file '" + s.path + "' (" + s.what + ") " + wrong +
                                           "; it is left as it is: remove it to start with a new chip, or "
                                           "choose another --state");
}

// The process short of descriptors or memory: the file is not to blame.
[[noreturn]] void host_short(const StateFileSpec& s, const char* doing, int err, const char* why) {
    throw SetupError(kStatusStateFile, "state file '" + s.path + "' (" + s.what + ") " + doing + ": " +
                                           std::strerror(err) + "; " + why +
                                           ", not a fault of the file, which is left as it is");
}

// What went wrong as the file was opened, read or mapped: the file's fault, or the process's.
[[noreturn]] void cannot(const StateFileSpec& s, const char* doing, int err) {
    if (const char* why = host_short_of(err)) host_short(s, doing, err, why);
    refuse(s, std::string(doing) + ": " + std::strerror(err));
}

// Separate from refuse because no state file exists yet: the advice is about room or rights in the
// folder, not about removing a file.
[[noreturn]] void cannot_create(const StateFileSpec& s, int err) {
    const std::string failed =
        "cannot create state file '" + s.path + "' (" + s.what + ", " + bytes(s.size) + "): " + std::strerror(err);
    if (const char* why = host_short_of(err)) throw SetupError(kStatusStateFile, failed + "; " + why);
    const char* advice = err == ENOSPC || err == EDQUOT || err == EFBIG ? "; make room there, or choose another --state"
                         : err == EACCES || err == EPERM || err == EROFS
                             ? ": the folder cannot be written; choose another --state"
                             : "; choose another --state";
    throw SetupError(kStatusStateFile, failed + advice);
}

// Anonymous pages start as zeros, which both a fresh function and the tail of a short file rely
// on.
uint8_t* map_memory(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw SetupError(kStatusStateFile, std::string("no memory for a chip: ") + std::strerror(errno));
    return static_cast<uint8_t*>(p);
}
}  // namespace

// Only a mode from lstat can give "a link"; fstat on an open descriptor sees what the link led to.
const char* file_kind(mode_t m) {
    if (S_ISLNK(m)) return "a link";
    if (S_ISDIR(m)) return "a folder";
    if (S_ISFIFO(m)) return "a pipe";
    if (S_ISSOCK(m)) return "a socket";
    if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
    return "not a plain file";
}

StateFile::StateFile(const StateFileSpec& spec, StateAccess access) : size_(spec.size) {
    const bool write = access == StateAccess::Write;
    // Twice at most: a file that appears while ours is made is taken instead.
    for (int attempt = 0;; ++attempt) {
        // Without O_NONBLOCK a read-only open of a pipe would wait for a writer; this way it opens
        // and adopt refuses it by type.
        int fd = open(spec.path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            adopt(fd, spec, write);
            return;
        }
        // Kept at once, since the lstat below may overwrite errno.
        int err = errno;
        struct stat st;
        if (err == ENOENT && lstat(spec.path.c_str(), &st) == 0) refuse(spec, "is a link to nothing");
        if (err == ENOENT && !write) {
            // Nothing to read: a new chip, in memory only.
            data_ = map_memory(size_);
            if (spec.fresh) spec.fresh(data_);
            return;
        }
        if (err == ENOENT && attempt == 0) {
            if (create(spec)) return;
            // The name was taken while the new file was made, so the second pass opens that one.
            // Should it be gone again, attempt is 1 and the ENOENT ends in cannot.
            continue;
        }
        // A folder fails like this only when opened for writing; read-only it opens, and adopt
        // turns it away.
        if (err == EISDIR) refuse(spec, "is a folder, not a file");
        cannot(spec, write ? "cannot be opened for reading and writing" : "cannot be read", err);
    }
}

StateFile::~StateFile() {
    if (data_) munmap(data_, size_);
}

// Takes over fd and closes it on every path, also before each throw.
void StateFile::adopt(int fd, const StateFileSpec& spec, bool write) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        cannot(spec, "cannot be read", err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        refuse(spec, std::string("is ") + file_kind(st.st_mode) + ", not a file");
    }
    const size_t have = size_t(st.st_size);
    const size_t least = spec.min_size ? spec.min_size : spec.size;
    // With size 4096 and min_size 1024, lengths 1024 to 4096 pass; with min_size 0 only 4096 does.
    if (have < least || have > spec.size) {
        close(fd);
        refuse(spec,
               "is " + bytes(have) + " long where the chip takes " +
                   (spec.min_size ? "from " + std::to_string(least) + " to " + bytes(spec.size) : bytes(spec.size)));
    }
    // Looked at as it is before anything is changed.
    if (write) {
        // Maps just the bytes the file has, as touching pages wholly past its end would raise
        // SIGBUS.
        void* p = mmap(nullptr, have, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            int err = errno;
            close(fd);
            cannot(spec, "cannot be read", err);
        }
        std::string wrong = spec.check ? spec.check(static_cast<const uint8_t*>(p), have) : "";
        munmap(p, have);
        if (!wrong.empty()) {
            close(fd);
            refuse(spec, wrong);
        }
    }
    if (write) {
        // Every block the chip may write is the file's now: a full file system
        // cannot turn a later write into a lost one.
        if (int err = posix_fallocate(fd, 0, off_t(spec.size))) {
            // A failed allocation may already have lengthened the file, so it is cut back to the
            // length it had.
            if (ftruncate(fd, off_t(have)) != 0) {
                // Nothing more to be done: the message below says the file was not used.
            }
            close(fd);
            throw SetupError(kStatusStateFile, "state file '" + spec.path + "' (" + spec.what +
                                                   ") cannot be given its full size of " + bytes(spec.size) + ": " +
                                                   std::strerror(err) +
                                                   "; it is left as it is: make room there, or choose another --state");
        }
    }
    void* p = MAP_FAILED;
    if (write || have == spec.size) {
        // Read-only, a private mapping: the chip may change its copy, the file never sees it.
        p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, write ? MAP_SHARED : MAP_PRIVATE, fd, 0);
    } else {
        // A short file is copied, not mapped: with 1024 bytes of 4096, the other 3072 read as
        // zeros instead of faulting.
        p = map_memory(size_);
        for (size_t got = 0; got < have;) {
            ssize_t n = pread(fd, static_cast<uint8_t*>(p) + got, have - got, off_t(got));
            // Zero means the file shrank after fstat; errno says nothing then, so EIO stands in.
            if (n <= 0) {
                int err = n < 0 ? errno : EIO;
                munmap(p, size_);
                close(fd);
                cannot(spec, "cannot be read", err);
            }
            got += size_t(n);
        }
    }
    // close may change errno, which the mapping failure below still needs.
    int err = errno;
    close(fd);
    if (p == MAP_FAILED) cannot(spec, "cannot be mapped", err);
    data_ = static_cast<uint8_t*>(p);
    if (write) return;  // looked at before it grew
    if (std::string wrong = spec.check ? spec.check(data_, have) : ""; !wrong.empty()) {
        // The destructor does not run when the constructor throws, so the mapping is released
        // here.
        munmap(data_, size_);
        data_ = nullptr;
        refuse(spec, wrong);
    }
}

// Returns true with data_ mapped, or false with nothing kept when another file took the name
// first; other failures throw.
bool StateFile::create(const StateFileSpec& spec) {
    size_t slash = spec.path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : spec.path.substr(0, slash);
    std::string base = slash == std::string::npos ? spec.path : spec.path.substr(slash + 1);
    // Same folder as the target, because a rename cannot cross file systems: "state/rom" is made
    // as "state/.rom.new-" plus six characters.
    std::string tmp = dir + "/." + base + ".new-XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) cannot_create(spec, errno);
    auto fail = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        cannot_create(spec, err);
    };
    // umask can only be read by setting it, so it is put back at once. mkostemp gives mode 0600; a
    // mask of 022 makes it 0644.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) fail(errno);
    if (int err = posix_fallocate(fd, 0, off_t(size_))) fail(err);
    // A new chip's contents in one write: cheaper than a fault (and the
    // read-ahead behind it) for each page of the mapping.
    if (spec.fresh) {
        // Cells past fresh_size need no write: the allocated file already reads as zeros there.
        std::vector<uint8_t> cells(spec.fresh_size ? spec.fresh_size : size_);
        spec.fresh(cells.data());
        for (size_t done = 0; done < cells.size();) {
            ssize_t n = pwrite(fd, cells.data() + done, cells.size() - done, off_t(done));
            if (n <= 0) fail(n < 0 ? errno : EIO);
            done += size_t(n);
        }
    }
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) fail(errno);
    data_ = static_cast<uint8_t*>(p);
    // Into place only when whole, and never over a file made meanwhile.
    int r = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, spec.path.c_str(), RENAME_NOREPLACE);
    // Where the kernel or file system lacks RENAME_NOREPLACE, link does the same job: it too fails
    // with EEXIST rather than replace a file.
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        r = link(tmp.c_str(), spec.path.c_str());
        if (r == 0) unlink(tmp.c_str());
    }
    if (r != 0) {
        int err = errno;
        munmap(data_, size_);
        data_ = nullptr;
        if (err == EEXIST) {
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        fail(err);
    }
    close(fd);
    return true;
}

}  // namespace sim
