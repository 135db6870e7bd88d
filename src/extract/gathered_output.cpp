// An entry's output gathered into writes of 1 MiB (see gathered_output.h).
#include "extract/gathered_output.h"

#include <cstring>

namespace {

uint64_t handed_over(const gathered_output& g) { return g.stored + g.fill; }

// The bytes of the pieces that the first `stored` of `handed` bytes hold whole.
uint64_t whole_pieces(const gathered_output& g, uint64_t stored, uint64_t handed) {
    if (stored >= handed) return handed;
    if (g.piece_size == 0 || stored < g.run_start) return stored;
    return g.run_start + (stored - g.run_start) / g.piece_size * g.piece_size;
}

// Shows the percentages that the pieces in the file now come before, in order; after a failed
// write the rest are dropped.
void show_stored(gathered_output& g) {
    uint64_t whole = g.failed ? g.whole : whole_pieces(g, g.stored, handed_over(g));
    unsigned shown = 0;
    while (shown < g.waiting && g.percents[shown].after <= whole) {
        if (g.target.show != nullptr) g.target.show(g.target.owner, g.percents[shown].percent);
        ++shown;
    }
    if (g.failed) shown = g.waiting;
    memmove(g.percents, g.percents + shown, sizeof(pending_percent) * (g.waiting - shown));
    g.waiting -= shown;
}

// Writes what is gathered. False when the file took less.
bool send(gathered_output& g) {
    if (g.fill == 0) return true;
    uint64_t handed = handed_over(g);
    size_t stored = g.target.write(g.target.owner, g.buf, g.fill);
    g.stored += stored;
    if (stored < g.fill) {
        // The pieces from the first one not stored whole on were never written, as far as
        // the owner and its percentages can tell.
        g.whole = whole_pieces(g, g.stored, handed);
        g.failed = true;
    }
    g.fill = 0;
    show_stored(g);
    return !g.failed;
}

// Copies count bytes into the buffer, writing it each time it is full.
bool take(gathered_output& g, const uint8_t* from, uint32_t count) {
    while (count > 0) {
        uint32_t part = GATHER_BYTES - g.fill;
        if (part > count) part = count;
        memcpy(g.buf + g.fill, from, part);
        g.fill += part;
        from += part;
        count -= part;
        if (g.fill == GATHER_BYTES && !send(g)) return false;
    }
    return true;
}

// Starts a new run of pieces of piece_size when the coming piece does not continue the
// current one; the pieces before it are written first, so that each run keeps its rule.
bool continue_run(gathered_output& g, uint32_t piece_size) {
    if (g.piece_size == piece_size && !g.run_closed) return true;
    if (g.piece_size != 0 && !send(g)) return false;
    g.run_start = handed_over(g);
    g.piece_size = piece_size;
    g.run_closed = false;
    return true;
}

}  // namespace

void gather_start(gathered_output& g) {
    g.fill = 0;
    g.stored = 0;
    g.run_start = 0;
    g.piece_size = 0;
    g.run_closed = false;
    g.failed = false;
    g.whole = 0;
    g.waiting = 0;
}

bool gather_piece(gathered_output& g, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    if (g.failed) return false;
    uint32_t count = uint32_t{count_a} + count_b;
    // A piece shorter than those before it is the last of their run.
    bool shorter = g.piece_size != 0 && !g.run_closed && count < g.piece_size;
    if (!shorter && !continue_run(g, count)) return false;
    if (shorter) g.run_closed = true;
    return take(g, a, count_a) && take(g, b, count_b);
}

uint8_t* gather_room(gathered_output& g, uint16_t piece_size, uint32_t* count) {
    if (g.failed || !continue_run(g, piece_size)) return nullptr;
    *count = GATHER_BYTES - g.fill;
    return g.buf + g.fill;
}

bool gather_commit(gathered_output& g, uint32_t count) {
    g.fill += count;
    return g.fill < GATHER_BYTES || send(g);
}

void gather_percent(gathered_output& g, int percent) {
    if (g.failed) return;
    if (g.waiting == GATHER_PERCENTS) send(g);  // cannot happen (see GATHER_PERCENTS)
    g.percents[g.waiting++] = pending_percent{handed_over(g), static_cast<int16_t>(percent)};
    show_stored(g);
}

bool gather_finish(gathered_output& g) {
    if (g.failed) return false;
    bool stored = send(g);
    show_stored(g);
    return stored;
}
