// The bit reader of the code stream: fields of 1 to 16 bits, most significant bit first,
// fetched in 16-bit big-endian words from the input of a codec_io.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"

struct bit_reader {
    uint16_t bit_buffer = 0;  // the word being consumed, first byte in the high half
    uint8_t bits_used = 16;   // bits of bit_buffer consumed, from the top; 16 = used up
    int16_t last_byte = 0;    // the last value the input gave the reader; -1 once it ran out
    uint8_t code_width = 9;   // width of the next read, set by the decoder
};

// What read_code returns instead of a field when the stream is used up. Callers pass it
// straight up to lzw_expand, changing nothing on the way: that is the end of the entry.
constexpr int32_t END_OF_INPUT = -1;

// The next code_width bits, right-aligned, or END_OF_INPUT. Takes bytes with get_byte.
int32_t read_code(bit_reader& r, codec_io& io);
