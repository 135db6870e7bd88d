// The bit reader.
#include "codec/bit_reader.h"

#include "codec/bit_field.h"

uint16_t bit_buffer = 0;
uint8_t bits_used = 16;
int16_t last_byte = 0;
uint8_t code_width = 9;
byte_source reader_source = nullptr;

int32_t read_code() {
    unsigned n = code_width;
    unsigned avail = 16u - bits_used;
    if (avail >= n) {
        // Once a lone final byte has been used, the stream is over even where the bits
        // already buffered would cover this read.
        if (last_byte == -1) return END_OF_INPUT;
        unsigned field = bit_field(uint32_t{bit_buffer} << 16, bits_used, n);
        bits_used = static_cast<uint8_t>(bits_used + n);
        return static_cast<int32_t>(field);
    }
    // The field runs from the bits left of this word into the next one.
    uint32_t consumed_word = uint32_t{bit_buffer} << 16;
    int16_t b = reader_source();
    last_byte = b;
    if (b == -1) return END_OF_INPUT;
    bit_buffer = static_cast<uint16_t>(b << 8);
    b = reader_source();
    last_byte = b;
    if (b != -1) {
        bit_buffer = static_cast<uint16_t>(bit_buffer | b);
    } else if (bits_used + n > 24) {
        // A lone final byte completes a field only when at most 8 of its bits are needed.
        return END_OF_INPUT;
    }
    unsigned field = bit_field(consumed_word | bit_buffer, bits_used, n);
    bits_used = static_cast<uint8_t>(bits_used + n - 16);
    return static_cast<int32_t>(field);
}
