// The bit reader: the word cursor over the input's bytes, taken one at a time with get_byte.
#include "codec/bit_reader.h"

#include "codec/bit_cursor.h"

int32_t read_code(bit_reader& r, codec_io& io) {
    unsigned n = r.code_width;
    bit_cursor c{r.bit_buffer, r.bits_used};
    if (!needs_next_word(c, n)) {
        // Once a lone final byte has been used, the stream is over even where the bits
        // already buffered would cover this read.
        if (r.last_byte == -1) return END_OF_INPUT;
        unsigned field = consume_field(c, 0, n);
        r.bits_used = static_cast<uint8_t>(c.bits_used);
        return static_cast<int32_t>(field);
    }
    // The field runs from the bits left of this word into the next one, whose bytes come one
    // at a time: what the reader keeps of them is as the stream's rules leave it.
    int16_t hi = get_byte(io);
    r.last_byte = hi;
    if (hi == -1) return END_OF_INPUT;
    r.bit_buffer = static_cast<uint16_t>(hi << 8);
    int16_t lo = get_byte(io);
    r.last_byte = lo;
    if (lo != -1) r.bit_buffer = static_cast<uint16_t>(r.bit_buffer | lo);
    if (fetch_outcome(c, n, lo == -1 ? 1u : 2u) == FETCH_END) return END_OF_INPUT;
    unsigned field = consume_field(c, r.bit_buffer, n);
    r.bits_used = static_cast<uint8_t>(c.bits_used);
    return static_cast<int32_t>(field);
}
