// The bit cursor: where a reader stands in the code stream, and the steps every reader of the
// stream is built from (the bit reader, the fast loop's word reader and its position reader,
// the scan). The stream is one string of bits, most significant bit of each byte first,
// consumed in 16-bit big-endian words; a field may run from the last bits of one word into the
// first bits of the next.
//
// The word form follows the stream's own rules: a new word is fetched only when the current
// one holds fewer unconsumed bits than the field needs. What a fetch finds past the end of the
// input is decided in one place, fetch_outcome below, by the rules of stream_rules.h. The
// position form, for the fast loop's inner run, is unchecked and declared apart.
#pragma once

#include <cstdint>

#include "codec/stream_rules.h"

// Two and four bytes as one big-endian number: the first byte is the most significant. Built
// from the bytes with shifts, so it holds on a host of either byte order and at any alignment;
// compilers make one load (and, on a little-endian host, one byte swap) of the four-byte form.
inline uint32_t load_be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

inline uint32_t load_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The n bits (1..16) that begin `start` bits below the top of a 32-bit window; start + n is at
// most 32. The bits above the field are shifted out, then the field is brought down.
inline unsigned bit_field(uint32_t window, unsigned start, unsigned n) {
    return static_cast<unsigned>(static_cast<uint32_t>(window << start) >> (32u - n));
}

// ---- The word form ----

struct bit_cursor {
    unsigned word;       // the 16-bit word being consumed, first byte in the high half
    unsigned bits_used;  // of word, from the top, 0..16; 16 = used up
};

// Fetch: whether an n-bit field (1..16) reaches past the current word into the next one.
inline bool needs_next_word(const bit_cursor& c, unsigned n) { return c.bits_used + n > 16u; }

// Consume, a field that lies in the current word (needs_next_word is false).
inline unsigned consume_in_word(bit_cursor& c, unsigned n) {
    unsigned field = bit_field(c.word << 16, c.bits_used, n);
    c.bits_used += n;
    return field;
}

// Consume, a field that reaches into next_word (needs_next_word is true): the stream's next
// 16 bits, first byte high, which become the current word.
inline unsigned consume_across(bit_cursor& c, unsigned next_word, unsigned n) {
    unsigned field = bit_field(c.word << 16 | next_word, c.bits_used, n);
    c.word = next_word;
    c.bits_used = c.bits_used + n - 16u;
    return field;
}

// Consume, either way without a branch: the next n bits (1..16), from the current word
// followed by next_word (any value when the field does not reach into it). When the field
// reaches into next_word, that becomes the current word.
inline unsigned consume_field(bit_cursor& c, unsigned next_word, unsigned n) {
    unsigned field = bit_field(c.word << 16 | next_word, c.bits_used, n);
    unsigned end = c.bits_used + n;
    bool fetch = end > 16u;
    c.word = fetch ? next_word : c.word;
    c.bits_used = fetch ? end - 16u : end;
    return field;
}

// What a field that needs a new word gets when `bytes_left` bytes of the stream remain: the
// whole word, or, from a lone final byte, the word with a zero second byte (then the input has
// run out, and the reader must end the next read whatever its width), or the end of the stream.
enum fetch_result { FETCH_WORD, FETCH_LAST_BYTE, FETCH_END };
inline fetch_result fetch_outcome(const bit_cursor& c, unsigned n, unsigned bytes_left) {
    if (bytes_left >= 2) return FETCH_WORD;
    if (bytes_left == 1 && lzw_rules::lone_byte_completes(c.bits_used, n)) return FETCH_LAST_BYTE;
    return FETCH_END;
}

// ---- The position form (unchecked) ----
//
// A field cut by its bit position in a buffer of the stream's bytes, for the fast loop's run
// of clean codes. Precondition: the four bytes from in[bit_pos / 8] may be loaded, and the
// field lies within the stream's bytes: the caller bounds the count of fields it reads so, and
// makes no end-of-stream check.
inline unsigned field_at(const uint8_t* in, unsigned bit_pos, unsigned n) {
    return bit_field(load_be32(in + (bit_pos >> 3)), bit_pos & 7u, n);
}

// The bit position of a word cursor whose current word is the two bytes before in[in_pos]
// (or which is used up, with in_pos at the next word).
inline unsigned position_of(const bit_cursor& c, unsigned in_pos) { return in_pos * 8u - (16u - c.bits_used); }

// Back to the word form at bit position bit_pos, from a cursor at in_pos (as position_of
// takes it) that has moved forward: the word holding the last bit taken becomes the current
// one, and in_pos the byte after it. True when it moved to another word.
inline bool cursor_to_position(bit_cursor& c, unsigned& in_pos, const uint8_t* in, unsigned bit_pos) {
    int past = static_cast<int>(bit_pos) - static_cast<int>(in_pos * 8u);
    if (past <= 0) {
        c.bits_used = static_cast<unsigned>(16 + past);
        return false;
    }
    unsigned words = (static_cast<unsigned>(past) - 1u) / 16u;
    in_pos += 2u * words + 2u;
    c.bits_used = static_cast<unsigned>(past) - 16u * words;
    c.word = load_be16(in + in_pos - 2);
    return true;
}
