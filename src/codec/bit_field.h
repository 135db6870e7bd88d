// How a field of the code stream is cut from its bits: the stream is one string of bits,
// most significant bit of each byte first, so a field is taken from a window of the bytes
// loaded big-endian. The bit reader, the fast loop's word reader and its position-based reader
// all cut their fields with bit_field, from a window made by the loads below.
#pragma once

#include <cstdint>

// The n bits (1..16) that begin `start` bits below the top of a 32-bit window; start + n is at
// most 32. The bits above the field are shifted out, then the field is brought down.
inline unsigned bit_field(uint32_t window, unsigned start, unsigned n) {
    return static_cast<unsigned>(static_cast<uint32_t>(window << start) >> (32u - n));
}

// Two and four bytes as one big-endian number: the first byte is the most significant. Built
// from the bytes with shifts, so it holds on a host of either byte order and at any alignment;
// compilers make one load (and, on a little-endian host, one byte swap) of the four-byte form.
inline uint32_t load_be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

inline uint32_t load_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
