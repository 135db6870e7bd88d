// The bit reader: the word cursor over the input's bytes, taken one at a time with get_byte.
#include "codec/bit_reader.h"

#include "codec/bit_cursor.h"

// The cursor is made from the reader's fields where it is used, and not kept across the calls
// of get_byte: the common case (a field within the word) then takes a few instructions.
int32_t read_code(bit_reader& r, codec_io& io) {
    unsigned n = r.code_width;
    if (!needs_next_word(bit_cursor{r.bit_buffer, r.bits_used}, n)) {
        // Once a lone final byte has been used, the stream is over even where the bits
        // already buffered would cover this read.
        if (r.last_byte == -1) return END_OF_INPUT;
        bit_cursor c{r.bit_buffer, r.bits_used};
        unsigned field = consume_in_word(c, n);
        r.bits_used = static_cast<uint8_t>(c.bits_used);
        return static_cast<int32_t>(field);
    }
    // The field runs from the bits left of this word into the next one, whose bytes come one
    // at a time: what the reader keeps of them is as the stream's rules leave it.
    unsigned current_word = r.bit_buffer;
    int16_t hi = get_byte(io);
    r.last_byte = hi;
    if (hi == -1) return END_OF_INPUT;
    r.bit_buffer = static_cast<uint16_t>(hi << 8);
    int16_t lo = get_byte(io);
    r.last_byte = lo;
    bit_cursor c{current_word, r.bits_used};
    if (lo != -1) {
        r.bit_buffer = static_cast<uint16_t>(r.bit_buffer | lo);
    } else if (fetch_outcome(c, n, 1) == FETCH_END) {
        return END_OF_INPUT;
    }
    unsigned field = consume_across(c, r.bit_buffer, n);
    r.bits_used = static_cast<uint8_t>(c.bits_used);
    return static_cast<int32_t>(field);
}
