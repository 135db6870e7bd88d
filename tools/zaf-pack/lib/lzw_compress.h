// The LZW compressor for the code stream that the stub decodes: 9..15-bit codes packed most
// significant bit first in 16-bit big-endian words, checkpoints after every code that leaves
// next_code + 1 a multiple of 512, resets, and stored blocks for data that does not compress.
#pragma once

#include <cstdint>
#include <vector>

namespace lzwc {

struct options {
    bool allow_stored_blocks = true;  // embed stretches that do not compress as stored blocks
    bool adaptive_reset = true;       // reset the dictionary when the recent ratio degrades
};

std::vector<uint8_t> compress(const uint8_t* data, size_t size, const options& opt = options());
inline std::vector<uint8_t> compress(const std::vector<uint8_t>& data, const options& opt = options()) {
    return compress(data.data(), data.size(), opt);
}

}  // namespace lzwc
