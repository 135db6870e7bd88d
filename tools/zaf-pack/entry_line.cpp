// An entry's line: its head, a percentage drawn in place on a terminal, its outcome.
#include "entry_line.h"

#include <atomic>

#include "progress_clock.h"
#include "tool_output.h"
#include "tool_words.h"

namespace {

constexpr int64_t REDRAW_MS = 250;  // a percentage is drawn at most this often
// Backspaces over the four columns of a percentage, blanks, and back again.
constexpr char ERASE_PERCENT[] = "\b\b\b\b    \b\b\b\b";

// What an interrupt writes to end the line that is open: none, the outcome "interrupted"
// (after the percentage is wiped, when one is drawn), or a line end after a transient line.
enum pending_end { NO_LINE_OPEN, END_AFTER_HEAD, END_AFTER_PERCENT, END_AFTER_TRANSIENT };
std::atomic<int> interrupt_end{NO_LINE_OPEN};
std::atomic<plat::handle> interrupt_handle{1};

void end_on_interrupt(plat::handle h, pending_end end) {
    interrupt_handle.store(h);
    interrupt_end.store(end);
}

}  // namespace

void aim_line(entry_line* l, FILE* stream, plat::handle h, bool transient) {
    l->stream = stream;
    l->handle = h;
    l->transient = transient;
    l->percentages = stream != nullptr && (h == 1 ? plat::stdout_is_terminal() : plat::stderr_is_terminal());
}

void begin_line(entry_line* l, const std::string& head) {
    l->head = head;
    l->shown = -1;
    l->width = 0;
    l->began_at = progress_now_ms();
    if (l->stream == nullptr || l->transient) return;
    // What is on the line and what an interrupt would write to end it change together: an
    // interrupt between the two would leave the line open or end it wrongly.
    plat::hold_interrupts();
    say_to(l->stream, "%s", head.c_str());
    l->open = true;
    end_on_interrupt(l->handle, END_AFTER_HEAD);
    plat::release_interrupts();
}

void line_progress(entry_line* l, int percent) {
    if (!l->percentages || (!l->transient && !l->open)) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (percent == l->shown) return;
    int64_t now = progress_now_ms();
    if (now - (l->shown < 0 ? l->began_at : l->drawn_at) < REDRAW_MS) return;
    plat::hold_interrupts();
    if (l->transient) {
        l->width = fprintf(l->stream, "\r%s%3d%%", l->head.c_str(), percent) - 1;
        end_on_interrupt(l->handle, END_AFTER_TRANSIENT);
    } else {
        fprintf(l->stream, l->shown < 0 ? "%3d%%" : "\b\b\b\b%3d%%", percent);
        end_on_interrupt(l->handle, END_AFTER_PERCENT);
    }
    fflush(l->stream);
    plat::release_interrupts();
    l->shown = percent;
    l->drawn_at = now;
}

void finish_line(entry_line* l, const std::string& outcome) {
    if (l->transient) {
        wipe_line(l);
        return;
    }
    if (!l->open) return;
    l->open = false;
    plat::hold_interrupts();
    end_on_interrupt(l->handle, NO_LINE_OPEN);
    say_to(l->stream, "%s%s\n", l->shown >= 0 ? ERASE_PERCENT : "", outcome.c_str());
    plat::release_interrupts();
    l->shown = -1;
}

void wipe_line(entry_line* l) {
    if (!l->transient || l->width <= 0) return;
    plat::hold_interrupts();
    end_on_interrupt(l->handle, NO_LINE_OPEN);
    fprintf(l->stream, "\r%*s\r", l->width, "");
    fflush(l->stream);
    plat::release_interrupts();
    l->width = 0;
    l->shown = -1;
}

void end_line_for_interrupt() {
    int end = interrupt_end.load();
    plat::handle h = interrupt_handle.load();
    if (end == NO_LINE_OPEN) return;
    if (end == END_AFTER_TRANSIENT) {
        plat::write(h, "\n", 1);
        return;
    }
    if (end == END_AFTER_PERCENT) plat::write(h, ERASE_PERCENT, sizeof ERASE_PERCENT - 1);
    plat::write(h, words::INTERRUPTED_LINE, sizeof words::INTERRUPTED_LINE - 1);
}
