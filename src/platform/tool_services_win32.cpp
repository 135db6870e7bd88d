// What only the archive tool asks of Windows: no copy within the system (the tool copies the
// bytes itself), and the end of a run whose reader went away.
#include "platform/platform.h"

#include <cstdlib>

namespace plat {

int64_t copy_range(handle, int64_t, handle, int64_t, int64_t) { return 0; }

// Windows has no SIGPIPE: the run ends with the status a POSIX shell gives a process that
// SIGPIPE ended (128 + 13), without a word.
void end_for_lost_reader() { _exit(141); }

}  // namespace plat
