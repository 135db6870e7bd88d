// What only the archive tool asks of a POSIX system: a range of one file copied into another
// by the kernel, a reader that went away told and the run ended for it, the writing out of a
// file begun early, and large blocks of memory mapped on their own.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/stat.h>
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

bool output_reader_gone(handle h) {
    if (errno == EPIPE) return true;
    // The error may have been met by an earlier write, errno changed since: a pipe or socket
    // whose reader is gone reports an error when polled for writing.
    struct stat st;
    if (fstat(h, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    struct pollfd p = {h, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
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

void begin_write_out(handle h, int64_t offset, int64_t length) {
#if defined(__linux__)
    // Only the request to start; a failure leaves the writing to the system as before.
    (void)sync_file_range(h, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)h, (void)offset, (void)length;
#endif
}

void map_large_blocks() {
#if defined(__GLIBC__)
    // A fixed threshold also ends glibc's raising of it to the size of each mapped block freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace plat
