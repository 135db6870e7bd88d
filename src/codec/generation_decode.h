// Decoding of one clean generation on its own, with tables of its own: the work a thread of
// the parallel decoder does. A clean generation's strings come from its own codes alone, so it
// decodes the same wherever it is decoded, and its bytes can be placed after the output of
// the generations before it.
#pragma once

#include <cstdint>

#include "codec/lzw.h"
#include "codec/stream_scan.h"

// The entries a generation makes, as the sequential decoder writes them into its tables, for
// entries 256 .. next_code - 1 of the generation.
struct generation_entries {
    uint16_t prefix[TABLE_SIZE];
    uint8_t suffix[TABLE_SIZE];
};

// Where each entry's string lies in the generation's output: scratch space of the decoding.
struct string_places {
    uint32_t start[TABLE_SIZE];
    uint16_t length[TABLE_SIZE];
};

enum generation_outcome : uint8_t {
    GENERATION_CLEAN,      // decoded: its output and entries are the one-thread path's
    GENERATION_NOT_CLEAN,  // its first code is above 255, or a code lies beyond next_code
    GENERATION_TOO_LARGE,  // its output does not fit the room it was given
};

struct generation_result {
    generation_outcome outcome;
    uint32_t output;                                // bytes it decoded to
    uint8_t progress_count;                         // progress points reached
    uint32_t progress_output[MAX_PROGRESS_POINTS];  // output before each of them
};

// Decodes the generation g (as the scan found it, a generation followed by another segment)
// into out, which has room for `room` bytes, and fills e with the entries it makes, while it
// is clean. The bytes must hold the whole generation.
generation_result decode_generation(const stream_segment& g, const stream_bytes& bytes, generation_entries& e,
                                    string_places& w, uint8_t* out, uint32_t room);
