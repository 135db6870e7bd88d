// The progress line, written over itself with a carriage return.
#include "progress_line.h"

#include <cstdio>

#include "archive_reader.h"
#include "platform/platform.h"

namespace {

constexpr int64_t PROGRESS_THRESHOLD = 4 * 1024 * 1024;  // inputs this large show progress

}  // namespace

bool progress_wanted(int64_t total_input) {
    return total_input >= PROGRESS_THRESHOLD && plat::stderr_is_terminal();
}

void show_progress(progress_line* p, int64_t done, int64_t total, size_t index, size_t count, const std::string& name) {
    if (!p->shown) return;
    p->width = fprintf(stderr, "\rPacking %3d%%  (%zu of %zu) %-12s", static_cast<int>(done * 100 / total), index,
                       count, printable(name).c_str()) - 1;
    fflush(stderr);
}

void clear_progress(progress_line* p) {
    if (!p->shown || p->width <= 0) return;
    fprintf(stderr, "\r%*s\r", p->width, "");
    fflush(stderr);
    p->width = 0;
}
