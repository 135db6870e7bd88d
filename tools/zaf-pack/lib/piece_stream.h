// Compressing one input of known length as a code stream made of fixed pieces: the pieces are
// compressed on several threads and written in order. The places where the input is cut
// depend on nothing but its length, so the stream is the same bytes for any number of
// threads. Memory stays bounded whatever the length: only the pieces in flight are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lzwc {

// Bytes of input per piece; every piece but the last has exactly this many.
constexpr size_t PIECE_SIZE = size_t{1} << 20;
// Pieces held at once, each with its input, its output and its dictionaries (about 2.7 MiB at
// most), whatever the number of threads asked for.
constexpr unsigned MAX_PIECES_IN_FLIGHT = 8;

struct stream_io {
    // Fills buf with the next size bytes of the input; false stops the compression.
    std::function<bool(uint8_t* buf, size_t size)> read;
    // Takes the next bytes of the stream; false stops the compression.
    std::function<bool(const uint8_t* data, size_t size)> write;
};

// Reads total bytes through io.read and writes their code stream through io.write, with up
// to threads pieces compressed at once (1: all on the calling thread). Both functions are
// called on the calling thread only. False when one of them returned false.
bool compress_stream(uint64_t total, unsigned threads, const stream_io& io);

}  // namespace lzwc
