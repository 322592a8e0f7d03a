// The launcher starts a program holding its build folder's lock, so that no
// other run's build relinks the program or this library while the program is
// being loaded. By the time this library's start-up runs, the program and the
// library are mapped whole: the lock is let go of here, and a later build
// replaces the files without touching what this run has mapped.
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kBuildLockEnv = "KELM_BUILD_LOCK_FD";

struct ReleaseBuildLock {
    ReleaseBuildLock() {
        const char* s = std::getenv(kBuildLockEnv);
        if (!s) return;
        char* end = nullptr;
        long fd = std::strtol(s, &end, 10);
        // Taken once: a program this one starts must not close a descriptor of its own.
        unsetenv(kBuildLockEnv);
        if (end != s && *end == '\0' && fd > 2) close(int(fd));
    }
};

const ReleaseBuildLock release_build_lock;

}  // namespace
