// What only the archive tool asks of Windows: no copy within the system (the tool copies the
// bytes itself), and a reader that went away told and the run ended for it.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>

namespace plat {

int64_t copy_range(handle, int64_t, handle, int64_t, int64_t) { return 0; }

// The C library gives EPIPE for a pipe whose reader has closed it (ERROR_BROKEN_PIPE and
// ERROR_NO_DATA).
bool output_reader_gone(handle) { return errno == EPIPE; }

// Windows has no SIGPIPE: the run ends with the status a POSIX shell gives a process that
// SIGPIPE ended (128 + 13), without a word.
void end_for_lost_reader() { _exit(141); }

// Windows writes a file renamed over another one out in its own time.
void begin_write_out(handle, int64_t, int64_t) {}

// The Windows heap takes blocks this large from the system on their own already.
void map_large_blocks() {}

}  // namespace plat
