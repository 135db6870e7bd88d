// The LZW decoder of compressed entries.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "codec/decode_context.h"
#include "codec/stream_rules.h"

constexpr int TABLE_SIZE = lzw_rules::TABLE_SIZE;

// Results of lzw_expand.
enum : int16_t {
    EXPAND_OK = 0,             // the stream ended, also when it was cut short or damaged
    EXPAND_OVERFLOW = -1,      // a string was too long for decode_stack (a damaged stream)
    EXPAND_NO_MEMORY = -2,     // a table could not be had; nothing was read or written
    EXPAND_WRITE_FAILED = -3,  // a write stored fewer bytes than its piece; none followed it
};

// The most bytes a stream of packed_bytes can expand to: every code takes at least 9 bits
// and stands for at most TABLE_SIZE - 1 bytes. A bound, far above what real data reach.
constexpr uint64_t lzw_output_bound(uint64_t packed_bytes) {
    return (packed_bytes * 8 / 9 + 1) * (TABLE_SIZE - 1);
}

struct lzw_state;

// Expands one compressed entry from io's input to its output in the context ctx, taking the
// fast loop unless io.plain_only is set. Expects start_entry(io, packed_size) and, where wanted, an output
// limit. Leaves in.crc the CRC of every byte read (set to 0 first) and the last decoded bytes
// waiting in the output buffer for flush_output. After EXPAND_OVERFLOW, after a stop at the
// output limit and after EXPAND_WRITE_FAILED the input buffer is emptied, so that no unread
// byte of this entry is taken for the next one; after EXPAND_WRITE_FAILED the output buffer
// is empty too, its bytes dropped.
int16_t lzw_expand(decode_context& ctx, codec_io& io);
// The same, starting from the reader's last_byte in `state` (as an earlier entry leaves it)
// and leaving there everything the decoder held at the end: for the tests that compare the
// two paths.
int16_t lzw_expand(decode_context& ctx, codec_io& io, lzw_state& state);
