// The LZW decoder of compressed entries.
#pragma once

#include <cstdint>

constexpr int TABLE_SIZE = 22528;

// Results of lzw_expand.
enum : int16_t {
    EXPAND_OK = 0,          // the stream ended, also when it was cut short or damaged
    EXPAND_OVERFLOW = -1,   // a string was too long for decode_stack (a damaged stream)
    EXPAND_NO_MEMORY = -2,  // a table could not be had; nothing was read or written
};

// The most bytes a stream of packed_bytes can expand to: every code takes at least 9 bits
// and stands for at most TABLE_SIZE - 1 bytes. A bound, far above what real data reach.
constexpr uint64_t lzw_output_bound(uint64_t packed_bytes) {
    return (packed_bytes * 8 / 9 + 1) * (TABLE_SIZE - 1);
}

using byte_source = int16_t (*)();   // 0..255, or -1 at the end of the input
using byte_sink = void (*)(int);     // writes the low 8 bits

// Expands one compressed entry from source to sink. With get_byte and put_byte it takes
// the fast path, which reads and writes the channel buffers directly; any other pair (and
// every call while lzw_plain_only is set) runs the plain byte-at-a-time steps. Both give the
// same bytes, result and channel state.
int16_t lzw_expand(byte_source source, byte_sink sink);

// Test seam: run every entry through the plain steps.
extern bool lzw_plain_only;
