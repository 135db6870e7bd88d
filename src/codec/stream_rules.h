// The code stream's rules, each written once: where checkpoints and progress fall, the width
// of a code, when the dictionary is full, and how the stream ends (the lone final byte
// included). Every decision of the decoders, the scan, the parallel decoder and the archive
// tool's compressor goes through these; they are pure and depend on nothing but <cstdint>.
//
// Counting: a generation's first code is read while next_code is 256 and creates no entry;
// every later code creates the entry next_code and then advances it. "After a code" below
// means with next_code as that code left it.
#pragma once

#include <cstdint>

namespace lzw_rules {

constexpr unsigned TABLE_SIZE = 22528;        // dictionary entries, the 256 literals included
constexpr unsigned FIRST_CODE = 256;          // next_code at the start of every generation
constexpr unsigned LAST_ENTRY = TABLE_SIZE - 2;  // 22526, the highest entry ever created
constexpr unsigned FIRST_WIDTH = 9;           // of a generation's first code
constexpr unsigned MAX_WIDTH = 15;
constexpr unsigned CHECKPOINT_EVERY = 512;    // codes between two checkpoints
constexpr unsigned PROGRESS_EVERY = 2048;     // codes between two percentages
// A checkpoint's control bits: a 1-bit flag (1: stored blocks follow, then a reset), and after
// a flag 0 a 2-bit value (0: the generation goes on, else a reset). A stored block's count is
// followed by a 1-bit flag too.
constexpr unsigned FLAG_BITS = 1;
constexpr unsigned VALUE_BITS = 2;

// A checkpoint follows the code after which next_code + 1 is a multiple of 512: next_code
// 511, 1023, ..., 22527.
constexpr bool is_checkpoint(unsigned next_code) { return ((next_code + 1u) & (CHECKPOINT_EVERY - 1u)) == 0; }

// The percentage is shown at the checkpoints after which next_code + 1 is a multiple of 2048:
// 2047, 4095, ..., 22527.
constexpr bool shows_progress(unsigned next_code) { return ((next_code + 1u) & (PROGRESS_EVERY - 1u)) == 0; }

// The codes read from next_code on up to the one after which the next checkpoint comes, that
// one included: 1..512.
constexpr unsigned codes_to_checkpoint(unsigned next_code) {
    return CHECKPOINT_EVERY - ((next_code + 1u) & (CHECKPOINT_EVERY - 1u));
}

// The width of a code read while next_code is as given (a generation's first code included):
// the significant bits of next_code + 1, never fewer than 9. 256..510: 9, 511..1022: 10, ...,
// 16383..22526: 15.
constexpr unsigned code_width(unsigned next_code) {
    unsigned width = FIRST_WIDTH;
    while ((next_code + 1u) >> width) ++width;
    return width;
}

// The dictionary is full after the code that leaves next_code above the last entry: the
// checkpoint there (22527) always ends in a reset.
constexpr bool dictionary_full(unsigned next_code) { return next_code > LAST_ENTRY; }

// The width of the codes after a checkpoint whose control bits say "go on", or 0 when the
// dictionary is full and a reset follows whatever they say.
constexpr unsigned width_after_checkpoint(unsigned next_code) {
    return dictionary_full(next_code) ? 0 : code_width(next_code);
}

// The end of the input. A read that needs a new word when no byte is left ends the stream.
// When one byte is left (a lone final byte), the read is completed from it if it needs at most
// 8 bits of the new word, the missing second byte counting as zero; otherwise it ends the
// stream and the partial field is dropped. Once a lone final byte was used, the next read of
// any width ends the stream, even where bits already taken would cover it.
constexpr bool lone_byte_completes(unsigned bits_used, unsigned width) { return bits_used + width <= 16u + 8u; }

// The percentage shown when `consumed` of the entry's `packed` stored bytes are taken (packed
// above 0), truncated; in 64 bits, which gives the 32-bit figure for every entry of up to
// 42,949,672 packed bytes and a true one beyond. Shown as a signed 16-bit number.
constexpr int progress_percent(uint32_t consumed, uint32_t packed) {
    return static_cast<int16_t>(static_cast<uint32_t>(uint64_t{consumed} * 100u / packed));
}

}  // namespace lzw_rules
