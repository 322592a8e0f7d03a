// The launcher starts a program holding its build folder's lock, so that no
// other run's build relinks the program or this library while the program is
// being loaded. By the time this library's start-up runs, the program and the
// library are mapped whole: the lock is let go of here, and a later build
// replaces the files without touching what this run has mapped.
#include "sim/host/build_lock.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kBuildLockEnv = "KELM_BUILD_LOCK_FD";

// The file this library was loaded from, as it was then.
std::string g_loaded_path;
struct stat g_loaded {};

struct ReleaseBuildLock {
    ReleaseBuildLock() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&sim::simulator_replaced), &info) && info.dli_fname &&
            stat(info.dli_fname, &g_loaded) == 0)
            g_loaded_path = info.dli_fname;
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

bool sim::simulator_replaced() {
    struct stat now {};
    if (g_loaded_path.empty()) return false;
    return stat(g_loaded_path.c_str(), &now) != 0 || now.st_dev != g_loaded.st_dev || now.st_ino != g_loaded.st_ino;
}
