// Compressing one input of known length as a code stream made of fixed pieces: the pieces are
// compressed on several threads and written in order. The places where the input is cut
// depend on nothing but its length, and whether a piece hands its generation on to the next
// on nothing but its bytes, so the stream is the same bytes for any number of threads.
// Memory stays bounded whatever the length: only the pieces in flight are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "lzw_compress.h"

namespace lzwc {

// Bytes of input per piece; every piece but the last has exactly this many. Each cut that
// ends a generation costs its dictionary: on 32 MiB of the bench text 2 MiB pieces made the
// stream 0.27 % larger than one piece would, 0.25 % with longest matches only (an earlier
// text: 1 MiB pieces 0.29 %, 2 MiB 0.09 %).
constexpr size_t PIECE_SIZE = size_t{1} << 21;
// Pieces read ahead at once, whatever the number of threads asked for: two more than the
// threads that compress them, so that every thread has a piece to go on with while the oldest
// is written, and so at most MAX_PIECES_READ - 1 threads. Each piece read holds its input and
// the slack before it, which its stream is written into, 2.125 MiB; the dictionaries, about
// 0.43 MiB, belong to the threads: with the rest of the process, 30 MiB at most.
constexpr unsigned MAX_PIECES_READ = 10;
// Pieces in flight at once: a piece compressed before the ones ahead of it, and sure to
// count, keeps only its output, within the room of the pieces read ahead, and gives its
// buffer to the next piece, so that a slow piece does not hold up the threads.
constexpr unsigned MAX_PIECES_IN_FLIGHT = 32;

struct stream_io {
    // Fills buf with the next size bytes of the input; false stops the compression.
    std::function<bool(uint8_t* buf, size_t size)> read;
    // Takes the next bytes of the stream; false stops the compression.
    std::function<bool(const uint8_t* data, size_t size)> write;
};

// Reads total bytes through io.read and writes their code stream, compressed at the given
// level (lzw_compress.h), through io.write, with up to threads pieces compressed at once (1:
// all on the calling thread). Both functions are called on the calling thread only. False
// when one of them returned false.
bool compress_stream(uint64_t total, unsigned threads, const stream_io& io, int level = DEFAULT_LEVEL);

}  // namespace lzwc
