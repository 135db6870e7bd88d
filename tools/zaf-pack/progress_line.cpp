// The progress line, written over itself with a carriage return.
#include "progress_line.h"

#include <cstdio>

#include "archive_reader.h"
#include "platform/platform.h"

namespace {

constexpr int64_t PROGRESS_THRESHOLD = 4 * 1024 * 1024;  // inputs this large show progress
constexpr int64_t REDRAW_MS = 250;                       // the line is drawn at most this often

int64_t now_ms() { return progress_now_ms(); }

int percent_of(const progress_line* p) {
    // The part is capped at file_size - 1, or 0 for an empty file: a sole file of 1000 bytes,
    // fully read, gives 999 * 100 / 1000 = 99.
    int64_t part = p->file_read < p->file_size ? p->file_read : (p->file_size > 0 ? p->file_size - 1 : 0);
    return p->total > 0 ? static_cast<int>((p->file_start + part) * 100 / p->total) : 0;
}

void draw(progress_line* p, int64_t now) {
    int percent = percent_of(p);
    // The carriage return counts in fprintf's result but takes no column, hence the - 1.
    p->width = fprintf(stderr, "\rPacking %3d%%  (%zu of %zu) %-12s", percent, p->index, p->count,
                       printable(p->name).c_str()) - 1;
    fflush(stderr);
    p->drawn_at = now;
    p->drawn_percent = percent;
}

}  // namespace

bool progress_wanted(int64_t total_input) {
    return total_input >= PROGRESS_THRESHOLD && plat::stderr_is_terminal();
}

void show_progress(progress_line* p, int64_t done, int64_t total, size_t index, size_t count, const std::string& name,
                   int64_t file_size) {
    if (!p->shown) return;
    p->total = total;
    p->file_start = done;
    p->file_size = file_size;
    p->file_read = 0;
    p->index = index;
    p->count = count;
    p->name = name;
    int64_t now = now_ms();
    // When the draw is put off, the new file's fields are already stored, so a later progress_read
    // draws them.
    if (p->drawn_at < 0 || now - p->drawn_at >= REDRAW_MS) draw(p, now);
}

void progress_read(progress_line* p, int64_t bytes_read) {
    if (!p->shown || bytes_read <= p->file_read) return;
    p->file_read = bytes_read;
    int64_t now = now_ms();
    // A width of 0 means the line was wiped, so it comes back even at an unchanged percentage,
    // though still not before REDRAW_MS has passed since the last drawing.
    if (now - p->drawn_at >= REDRAW_MS && (percent_of(p) != p->drawn_percent || p->width == 0)) draw(p, now);
}

void clear_progress(progress_line* p) {
    if (!p->shown || p->width <= 0) return;
    // An empty string padded to width overwrites the line with blanks; the second carriage return
    // takes the cursor back.
    fprintf(stderr, "\r%*s\r", p->width, "");
    fflush(stderr);
    p->width = 0;
}
