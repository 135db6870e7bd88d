// What only the archive tool asks of a POSIX system: a range of one file copied into another
// by the kernel, and the end of a run whose reader went away.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace plat {

int64_t copy_range(handle from, int64_t from_pos, handle to, int64_t to_pos, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        off_t in = static_cast<off_t>(from_pos + done), out = static_cast<off_t>(to_pos + done);
        int64_t left = count - done;
        size_t want = static_cast<size_t>(left < (int64_t{1} << 30) ? left : (int64_t{1} << 30));
        ssize_t n = copy_file_range(from, &in, to, &out, want, 0);
        if (n < 0 && errno == EINTR) continue;
        // Unsupported between these files, a failed write, or the end of the file: the
        // caller's own copy takes over and meets the failure itself.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

void end_for_lost_reader() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

}  // namespace plat
