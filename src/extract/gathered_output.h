// An entry's output gathered into large writes: the pieces the decoder or the stored copy hands
// over are collected in a buffer of 1 MiB, which is written whole, so that every write of a
// file but its last starts and ends on a 1 MiB boundary of the file (the page cache takes such
// writes at about half the cost of the decoder's pieces of 63 KB). Everything else stays as
// if each piece were written the moment it comes:
//   - a percentage is shown only once the pieces before it are in the file, so that it
//     appears between the same pieces;
//   - a write that stores fewer bytes than it holds is taken back to the first piece it did not
//     store whole: the percentages before that piece are shown, none after it, and the bytes
//     of the pieces stored whole are what the owner reports as written.
// The pieces are of one size (the owner's buffer, or the stored copy's), but for the last; a
// piece that breaks that rule first sends out what is gathered, so that each run of pieces
// keeps its own rule.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t GATHER_BYTES = 1u << 20;
// Percentages waiting: one comes after at least 1792 codes of at least a byte each, and those
// waiting lie within the buffer and the piece that straddles its end.
constexpr unsigned GATHER_PERCENTS = 640;
static_assert(GATHER_PERCENTS * 1792u > GATHER_BYTES + 65535u, "the percentages of a full buffer fit");

// Where the gathered bytes go and the percentages are shown, with the owner's own state.
struct gather_target {
    void* owner = nullptr;
    // Writes count bytes at the file's end; returns the count stored (fewer: the disk is full).
    size_t (*write)(void* owner, const uint8_t* data, size_t count) = nullptr;
    void (*show)(void* owner, int percent) = nullptr;
};

struct pending_percent {
    uint64_t after;  // the output handed over before it
    int16_t percent;
};

struct gathered_output {
    uint8_t* buf = nullptr;  // GATHER_BYTES of the owner's; nullptr: no gathering
    gather_target target;
    uint32_t fill = 0;       // bytes waiting in buf, which follow the file's stored bytes
    uint64_t stored = 0;     // bytes the file holds
    uint64_t run_start = 0;  // where the current run of pieces of piece_size began
    uint32_t piece_size = 0;  // 0: no piece yet
    bool run_closed = false;  // a shorter piece ended the run
    bool failed = false;
    uint64_t whole = 0;       // the bytes of the pieces stored whole, once a write failed
    unsigned waiting = 0;
    pending_percent percents[GATHER_PERCENTS];
};

// Before an entry: nothing gathered, nothing stored, no failure.
void gather_start(gathered_output& g);

// One piece of count_a bytes at a, then count_b at b. False once a write has failed (this one
// or an earlier one): nothing more is taken.
bool gather_piece(gathered_output& g, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b);

// The free part of the buffer, where the next bytes, pieces of piece_size bytes, may be placed
// by the caller itself (count: its size, at least 1; nullptr once a write has failed), and the
// hand-over of count bytes placed there. False as gather_piece.
uint8_t* gather_room(gathered_output& g, uint16_t piece_size, uint32_t* count);
bool gather_commit(gathered_output& g, uint32_t count);

// A percentage, shown at once when the pieces before it are stored, else once they are; never
// after a failed write.
void gather_percent(gathered_output& g, int percent);

// After the entry: what is gathered is written and the percentages waiting are shown. False
// when this or an earlier write failed; g.whole then holds the bytes stored in whole pieces.
bool gather_finish(gathered_output& g);
