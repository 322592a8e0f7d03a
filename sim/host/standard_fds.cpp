#include "sim/host/standard_fds.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {
bool is_closed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// A pipe whose two ends are above 2, so that neither takes a number being filled.
bool high_pipe(int ends[2]) {
    int low[2];
    if (pipe2(low, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) ends[i] = fcntl(low[i], F_DUPFD_CLOEXEC, 3);
    close(low[0]);
    close(low[1]);
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
    return false;
}
}  // namespace

int fill_closed_standard_fds() {
    int closed = 0;
    for (int fd = 0; fd < 3; ++fd)
        if (is_closed(fd)) closed |= 1 << fd;
    if (!closed) return 0;
    int ended[2] = {-1, -1}, gone[2] = {-1, -1};
    bool ok = true;
    if (closed & 1) {
        ok = high_pipe(ended);
        if (ok) close(ended[1]);
    }
    if (ok && (closed & 6)) {
        ok = high_pipe(gone);
        if (ok) close(gone[0]);
    }
    // dup2 gives the copies without close-on-exec: a restarted image keeps them.
    if (ok && (closed & 1)) ok = dup2(ended[0], 0) == 0;
    for (int fd = 1; ok && fd < 3; ++fd)
        if (closed & (1 << fd)) ok = dup2(gone[1], fd) == fd;
    if (ended[0] >= 0) close(ended[0]);
    if (gone[1] >= 0) close(gone[1]);
    return ok ? closed : -1;
}

}  // namespace sim
