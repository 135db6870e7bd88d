// The bit reader of the code stream: fields of 1 to 16 bits, most significant bit first,
// fetched in 16-bit big-endian words.
#pragma once

#include <cstdint>

#include "codec/lzw.h"

extern uint16_t bit_buffer;  // the word being consumed, first byte in the high half
extern uint8_t bits_used;    // bits of bit_buffer consumed, from the top; 16 = used up
extern int16_t last_byte;    // the last value the source gave the reader; -1 once it ran out
extern uint8_t code_width;   // width of the next read, set by the decoder
extern byte_source reader_source;

// What read_code returns instead of a field when the stream is used up. Callers pass it
// straight up to lzw_expand, changing nothing on the way: that is the end of the entry.
constexpr int32_t END_OF_INPUT = -1;

// The next code_width bits, right-aligned, or END_OF_INPUT.
int32_t read_code();
