// The decoder's tables and state, shared by the plain steps and the fast path.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec_io.h"
#include "codec/lzw.h"

struct fast_workspace;

constexpr int PREFIX_TABLE_BYTES = TABLE_SIZE * 2;  // 45056, from the near heap
constexpr int FIRST_CODE = lzw_rules::FIRST_CODE;
constexpr int MAX_STRING = TABLE_SIZE - 1;          // strings of TABLE_SIZE - 1 bytes or more overflow

// Everything the decoder keeps for one entry.
struct lzw_state {
    bit_reader reader;
    uint16_t* prefix_table = nullptr;  // the code of the string each entry extends by one byte
    plat::far_bytes suffix_table = nullptr;  // the last byte of each entry's string
    plat::far_bytes decode_stack = nullptr;  // scratch space in which a string is collected from its end
    fast_workspace* work = nullptr;    // the fast loop's window and string places (the context's)
    uint16_t next_code = FIRST_CODE;   // the entry the next code creates
    uint16_t old_code = 0;             // the previous code as read
    uint8_t first_char = 0;            // the first byte of old_code's string
    // The fast loop returns DECODE_GENERATION_DONE at the next reset, before its first code is
    // read, rather than going on: for the parallel decoder, which decodes one generation (and
    // the stored blocks after it) on this path and the rest on its threads.
    bool stop_at_generation_end = false;
};

// What a decode loop returns besides EXPAND_OVERFLOW: the stream ended, or the output stopped.
constexpr int DECODE_END = 1;
constexpr int DECODE_GENERATION_DONE = 2;

// Collects the string of code into the top of decode_stack, last byte at the top, and returns
// its length, or -1 when the string is too long or its chain leaves the tables.
inline int expand_string(const lzw_state& d, unsigned code) {
    plat::far_bytes top = d.decode_stack + TABLE_SIZE;
    plat::far_bytes p = top;
    plat::far_cbytes limit = top - (MAX_STRING - 1);  // room for the first byte below it
    while (code >= 256) {
        if (code >= static_cast<unsigned>(TABLE_SIZE) || p == limit) return -1;
        *--p = d.suffix_table[code];
        code = d.prefix_table[code];
    }
    *--p = static_cast<uint8_t>(code);
    return static_cast<int>(top - p);
}

// Shows the share of the entry's stored bytes consumed so far, through io.show_progress.
void show_progress(codec_io& io, uint32_t consumed);

// From the start of a generation, with the reader where its first code begins: the first code
// read and output, then the plain or the fast loop to the end. Returns DECODE_END or
// EXPAND_OVERFLOW.
int decode_generations(lzw_state& d, codec_io& io);

// The fast decode loop over io's buffers, given the stream's first code.
int decode_loop_fast(lzw_state& d, codec_io& io, uint16_t first);
