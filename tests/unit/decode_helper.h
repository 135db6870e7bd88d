// Decodes a code stream through lzw_expand with the real input and output channels, for tests
// of the compressor: the decoder tests' own fixture and run, with what these tests look at.
// The stream goes through a temporary file as an entry's stored bytes would; every global
// that the call touches is put back afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/compare.h"

namespace decode_helper {

struct decoded {
    int16_t result = 0;          // what lzw_expand returned
    std::vector<uint8_t> bytes;  // what reached the output file
    std::string progress;        // what was printed on progress_stream
    uint16_t crc = 0;            // running_crc afterwards: the CRC-16 of the bytes read
    bool arena_balanced = false; // the arena was given back to where it stood
};

// buffer_size: the size of in_buf and out_buf, 1..64512 bytes.
decoded decode(const std::vector<uint8_t>& stream, bool plain_only = false, uint16_t buffer_size = 64512);

// The numbers of a progress text made of "\b\b\b\b%3d%%" fields; false when the text holds
// anything else.
bool progress_values(const std::string& text, std::vector<int>* values);

// The first offset at which a and b differ (the shorter length when one is a prefix of the
// other), or -1 when they are equal: the test kit's difference_offset under the name these
// tests know it by.
inline long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return kit::difference_offset(a, b);
}

}  // namespace decode_helper
