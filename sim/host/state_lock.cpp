#include "sim/host/state_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "sim/host/setup_error.h"
#include "sim/host/state_file.h"

namespace sim {

class StateLock {
public:
    StateLock(int fd, dev_t dev, ino_t ino) : fd_(fd), dev_(dev), ino_(ino) {}
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    dev_t dev_;
    ino_t ino_;
};

namespace {

constexpr const char* kInheritedEnv = "KELM_STATE_LOCK_FDS";

using FileId = std::pair<dev_t, ino_t>;
std::map<FileId, std::weak_ptr<StateLock>>& held() {
    // Never destroyed: a lock may outlive the static objects.
    static auto* locks = new std::map<FileId, std::weak_ptr<StateLock>>;
    return *locks;
}

// The lock descriptors the image before the last exec handed over, taken
// from the environment once, so that no later program sees them.
std::vector<int>& inherited() {
    static std::vector<int> fds = [] {
        std::vector<int> v;
        const char* s = getenv(kInheritedEnv);
        for (const char* p = s; p && *p;) {
            char* end = nullptr;
            long fd = std::strtol(p, &end, 10);
            if (end == p) break;
            if (fd >= 0) v.push_back(int(fd));
            p = *end == ',' ? end + 1 : end;
            if (*end != ',') break;
        }
        unsetenv(kInheritedEnv);
        return v;
    }();
    return fds;
}

// The descriptor handed over for this very file, if there is one.
int take_inherited(const struct stat& file) {
    auto& fds = inherited();
    for (auto it = fds.begin(); it != fds.end(); ++it) {
        struct stat st;
        if (fstat(*it, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
            int fd = *it;
            fds.erase(it);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            return fd;
        }
    }
    return -1;
}

std::string unusable(const std::string& dir, int err) {
    if (const char* why = host_short_of(err))
        return "cannot lock state folder '" + dir + "': " + std::strerror(err) + "; " + why;
    return "state folder '" + dir + "' cannot be used: " + std::strerror(err);
}

// Worded as for the memories' state files.
[[noreturn]] void refuse_lock(const std::string& path, const std::string& what) {
    throw SetupError(kStatusStateFile, "state file '" + path + "' (the folder's lock) " + what +
                                           "; it is left as it is: remove it, or choose another --state");
}

// A second name of a file elsewhere is as good as a link: the holder's line would overwrite that file.
void refuse_unless_own_file(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) refuse_lock(path, std::string("is ") + file_kind(st.st_mode) + ", not a file");
    if (st.st_nlink > 1) refuse_lock(path, "is a hard link, not a file of its own");
}

// Anything but a plain file of its own is refused before it is opened: a device is never
// touched, and a link never followed (it could make or overwrite a file
// anywhere the user may write).
void refuse_if_no_file(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) refuse_unless_own_file(path, st);
}

// Whatever takes its place meanwhile is still not followed, and a pipe opens
// at once instead of waiting for a writer, to be refused after all.
int open_lock(const std::string& path, int flags) {
    return open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
}

// "process 1234 (eepromwr)" from what a live holder wrote; empty while it has
// not written it yet, or once it has ended (its line stays until the next one writes).
std::string holder(int fd) {
    char buf[128];
    ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0 || buf[n - 1] != '\n') return "";
    buf[n - 1] = 0;
    char* name = std::strchr(buf, ' ');
    long pid = std::strtol(buf, nullptr, 10);
    bool alive = pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
    return name && alive ? "process " + std::to_string(pid) + " (" + (name + 1) + ")" : "";
}

void write_holder(int fd) {
    std::string text = std::to_string(getpid()) + " " + program_invocation_short_name + "\n";
    if (ftruncate(fd, 0) == 0) {
        ssize_t n = pwrite(fd, text.data(), text.size(), 0);
        (void)n;  // only a refused run's message is the poorer for it
    }
}

}  // namespace

StateLock::~StateLock() {
    held().erase({dev_, ino_});
    close(fd_);  // the kernel drops the lock with the last descriptor
}

std::shared_ptr<StateLock> lock_state_folder(const std::string& dir) {
    const std::string path = dir + "/.lock";
    refuse_if_no_file(path);
    bool writable = true;
    int fd = open_lock(path, O_RDWR | O_CREAT);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = open_lock(path, O_RDONLY);
        if (fd < 0 && errno == ENOENT && access(dir.c_str(), R_OK | X_OK) == 0) return nullptr;
    }
    if (fd < 0) {
        int err = errno;
        refuse_if_no_file(path);  // one put there since it was looked at
        throw SetupError(kStatusRefusedSetting, unusable(dir, err));
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        throw SetupError(kStatusRefusedSetting, unusable(dir, err));
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
        close(fd);
        refuse_unless_own_file(path, st);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const FileId id{st.st_dev, st.st_ino};
    if (auto mine = held()[id].lock()) {
        close(fd);  // a second descriptor of ours; closing it leaves the lock alone
        return mine;
    }
    if (int kept = take_inherited(st); kept >= 0) {
        close(fd);
        fd = kept;
    }
    for (int tries = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
        int err = errno;
        if (err != EWOULDBLOCK) {
            close(fd);
            throw SetupError(kStatusRefusedSetting, unusable(dir, err));
        }
        std::string who = holder(fd);
        if (!who.empty() || tries == 50) {
            close(fd);
            throw SetupError(kStatusStateInUse, "state folder '" + dir + "' is in use by " +
                                                    (who.empty() ? "another process" : who) +
                                                    "; wait for that run to end, or choose another --state");
        }
        // A holder that has only just taken the lock, or has just let it go: look again.
        usleep(2000);
    }
    if (writable) write_holder(fd);
    auto lock = std::make_shared<StateLock>(fd, st.st_dev, st.st_ino);
    held()[id] = lock;
    return lock;
}

void keep_state_locks_across_exec() {
    std::string fds;
    for (const auto& [id, weak] : held()) {
        auto lock = weak.lock();
        if (!lock) continue;
        fcntl(lock->fd(), F_SETFD, 0);
        fds += (fds.empty() ? "" : ",") + std::to_string(lock->fd());
    }
    if (!fds.empty()) setenv(kInheritedEnv, fds.c_str(), 1);
}

}  // namespace sim
