// The decoder's tables and state, shared by the plain steps and the fast path.
#pragma once

#include <cstdint>

#include "codec/lzw.h"

constexpr int PREFIX_TABLE_BYTES = TABLE_SIZE * 2;  // 45056, from the near heap
constexpr int FIRST_CODE = 256;
constexpr int LAST_ENTRY = TABLE_SIZE - 2;          // 22526, the highest index ever written
constexpr int MAX_STRING = TABLE_SIZE - 1;          // strings of TABLE_SIZE - 1 bytes or more overflow

extern uint16_t* prefix_table;
extern uint8_t* suffix_table;
extern uint8_t* decode_stack;

extern uint16_t next_code;
extern uint16_t old_code;
extern uint8_t first_char;
extern byte_sink decoder_sink;

// What a decode loop returns besides EXPAND_OVERFLOW: the stream ended.
constexpr int DECODE_END = 1;

// The code width for the codes that follow a checkpoint at next_code, or 0 when the
// dictionary is full and a reset must follow.
inline unsigned width_after_checkpoint(unsigned next, unsigned width) {
    if (next > 22526) return 0;
    if (next > 16382) return 15;
    if (next > 8190) return 14;
    if (next > 4094) return 13;
    if (next > 2046) return 12;
    if (next > 1022) return 11;
    if (next > 510) return 10;
    return width;
}

// Collects the string of code into the top of decode_stack, last byte at the top, and returns
// its length, or -1 when the string is too long or its chain leaves the tables.
inline int expand_string(unsigned code) {
    uint8_t* top = decode_stack + TABLE_SIZE;
    uint8_t* p = top;
    const uint8_t* limit = top - (MAX_STRING - 1);  // room for the first byte below it
    while (code >= 256) {
        if (code >= static_cast<unsigned>(TABLE_SIZE) || p == limit) return -1;
        *--p = suffix_table[code];
        code = prefix_table[code];
    }
    *--p = static_cast<uint8_t>(code);
    return static_cast<int>(top - p);
}

// Prints the progress percentage of the entry's stored bytes consumed so far.
void show_progress(uint32_t consumed);

// The fast decode loop over the channel buffers, given the stream's first code.
int decode_loop_fast(uint16_t first);
