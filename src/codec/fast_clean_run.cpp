// The fast loop's run of clean codes, one function per code width: the common case of the
// one-thread loop (decode_fast.cpp) and all the work of the parallel decoder's workers.
// Measured figures and the variants tried and found slower: docs/performance-notes.md.
#include <algorithm>

#include "codec/bit_cursor.h"
#include "codec/fast_loop.h"

namespace {

// The common case, in a function of its own so that its few values stay in registers: a
// clean generation, a code whose bits lie in the input buffer with four bytes to spare, a
// literal or an entry of the generation still in the window, room for the longest string,
// and no piece of output or checkpoint due after it. It decodes at most codes_left codes of
// WIDTH bits while the output stays below out_stop. The bits are taken by their position in
// the input buffer, a 32-bit window at a time, and the position is turned back into the word
// reader's state at the end, so the caller enters only while the word being consumed is the
// one before in[in_pos] (or is used up). Returns the code it read and could not take, for the
// general steps, or NO_CODE when it stopped before reading one. Aligned to a cache line, so
// that where its loop falls does not depend on the code around it (on the benchmark machine
// that placement alone moved the zeros input by up to 20%).
template <unsigned WIDTH>
__attribute__((noinline, aligned(64))) unsigned run_clean(moving_state& s, const fast_tables& t, const uint8_t* in,
                                                          unsigned in_len, unsigned out_stop, unsigned codes_left) {
    uint16_t* const prefix = t.prefix;
    uint8_t* const suffix = t.suffix;
    // The window and the string places from one register: their offsets in the block are
    // constants.
    fast_workspace* const w = t.work;
    uint8_t* const window = w->window;
    bit_cursor cursor{s.word, s.bits_used};
    unsigned bit_pos = position_of(cursor, s.in_pos);  // bits of the input buffer consumed
    // Every code read must leave four bytes to load from: bit_pos + 32 <= in_len * 8.
    if (bit_pos + 32u > in_len * 8u) return NO_CODE;
    codes_left = std::min(codes_left, (in_len * 8u - 32u - bit_pos) / WIDTH + 1u);
    unsigned out_end = s.out_end, next_code = s.next_code, old_code = s.old_code;
    unsigned first_char = s.first_char, prev_start = s.prev_start, prev_len = s.prev_len;
    unsigned stopped_at = NO_CODE;
    while (codes_left != 0 && out_end < out_stop) {
        --codes_left;
        unsigned code = field_at(in, bit_pos, WIDTH);
        bit_pos += WIDTH;
        uint8_t* const dst = window + out_end;
        unsigned length;
        if (code < next_code) {
            int32_t source = w->string_pos[code];
            if (source < 0) {
                stopped_at = code;
                break;
            }
            length = w->string_len[code];
            copy_string(dst, window + source, length);
            first_char = window[source];
        } else if (code == next_code) {
            // The entry being created: the previous string and its own first byte.
            copy_string(dst, window + prev_start, prev_len);
            dst[prev_len] = static_cast<uint8_t>(first_char);
            length = prev_len + 1;
        } else {
            stopped_at = code;
            break;
        }
        prefix[next_code] = static_cast<uint16_t>(old_code);
        suffix[next_code] = static_cast<uint8_t>(first_char);
        w->string_pos[next_code] = static_cast<int32_t>(prev_start);
        w->string_len[next_code] = static_cast<uint16_t>(prev_len + 1);
        old_code = code;
        prev_start = out_end;
        prev_len = length;
        out_end += length;
        ++next_code;
    }
    // Back to the word reader: the word holding the last bit read, and the bits used of it.
    if (cursor_to_position(cursor, s.in_pos, in, bit_pos)) {
        s.word = cursor.word;
        s.fetched_to = s.in_pos;
    }
    s.bits_used = cursor.bits_used;
    s.out_end = out_end;
    s.next_code = next_code;
    s.old_code = old_code;
    s.first_char = first_char;
    s.prev_start = prev_start;
    s.prev_len = prev_len;
    return stopped_at;
}

}  // namespace

void fast_literals_home(const fast_tables& t) {
    for (unsigned c = 0; c < 256; ++c) t.work->window[FAST_LITERALS + c] = static_cast<uint8_t>(c);
    fast_point_literals_home(t.work->string_pos, t.work->string_len);
}

void fast_point_literals_home(int32_t* string_pos, uint16_t* string_len) {
    for (unsigned c = 0; c < 256; ++c) {
        string_pos[c] = static_cast<int32_t>(FAST_LITERALS + c);
        string_len[c] = 1;
    }
}

unsigned run_clean_codes(unsigned width, moving_state& s, const fast_tables& t, const uint8_t* in, unsigned in_len,
                         unsigned out_stop, unsigned codes_left) {
    switch (width) {
        case 9: return run_clean<9>(s, t, in, in_len, out_stop, codes_left);
        case 10: return run_clean<10>(s, t, in, in_len, out_stop, codes_left);
        case 11: return run_clean<11>(s, t, in, in_len, out_stop, codes_left);
        case 12: return run_clean<12>(s, t, in, in_len, out_stop, codes_left);
        case 13: return run_clean<13>(s, t, in, in_len, out_stop, codes_left);
        case 14: return run_clean<14>(s, t, in, in_len, out_stop, codes_left);
        default: return run_clean<15>(s, t, in, in_len, out_stop, codes_left);
    }
}

