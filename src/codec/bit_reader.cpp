// The bit reader.
#include "codec/bit_reader.h"

#include "codec/bit_field.h"

int32_t read_code(bit_reader& r, codec_io& io) {
    unsigned n = r.code_width;
    unsigned avail = 16u - r.bits_used;
    if (avail >= n) {
        // Once a lone final byte has been used, the stream is over even where the bits
        // already buffered would cover this read.
        if (r.last_byte == -1) return END_OF_INPUT;
        unsigned field = bit_field(uint32_t{r.bit_buffer} << 16, r.bits_used, n);
        r.bits_used = static_cast<uint8_t>(r.bits_used + n);
        return static_cast<int32_t>(field);
    }
    // The field runs from the bits left of this word into the next one.
    uint32_t current_word = uint32_t{r.bit_buffer} << 16;
    int16_t b = get_byte(io);
    r.last_byte = b;
    if (b == -1) return END_OF_INPUT;
    r.bit_buffer = static_cast<uint16_t>(b << 8);
    b = get_byte(io);
    r.last_byte = b;
    if (b != -1) {
        r.bit_buffer = static_cast<uint16_t>(r.bit_buffer | b);
    } else if (r.bits_used + n > 24) {
        // A lone final byte completes a field only when at most 8 of its bits are needed.
        return END_OF_INPUT;
    }
    unsigned field = bit_field(current_word | r.bit_buffer, r.bits_used, n);
    r.bits_used = static_cast<uint8_t>(r.bits_used + n - 16);
    return static_cast<int32_t>(field);
}
