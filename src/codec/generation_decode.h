// Decoding of one clean generation on its own, with tables of its own: the work a thread of
// the parallel decoder does. A clean generation's strings come from its own codes alone, so it
// decodes the same wherever it is decoded, and its bytes can be placed after the output of
// the generations before it.
#pragma once

#include <cstdint>

#include "codec/fast_loop.h"
#include "codec/lzw.h"
#include "codec/stream_scan.h"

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
    uint16_t old_code;                              // the last code, as the decoder leaves it
    uint8_t first_char;                             // the first byte of its string
};

// Decodes the generation g (as the scan found it, a generation followed by another segment)
// through the fast loop, on t, into t.work's window from FAST_OUTPUT_START, while the output
// stays below out_stop and the generation is clean; t's literal area must be in place. Its codes
// are in[0, in_len), where bit `first_bit` is the generation's first; the bytes must reach
// four past its last bit. Entries 256 .. g.next_code - 1 of t's prefix and suffix are the
// one-thread path's when the result is clean.
generation_result decode_generation(const stream_segment& g, const uint8_t* in, unsigned in_len, unsigned first_bit,
                                    const fast_tables& t, unsigned out_stop);
