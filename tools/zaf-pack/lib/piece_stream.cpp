// The pieces of a stream in a ring of slots: the calling thread reads a piece into a free
// slot and starts its compression, and writes the oldest piece out when its compression has
// ended; a slot's buffers and dictionaries are reused by every piece that passes through it.
#include "piece_stream.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "lzw_compress.h"

// A C++ library built without threads (MinGW's win32 thread model) compresses every piece on
// the calling thread: the same stream, one piece at a time.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define ZAF_PIECES_ON_THREADS 0
#else
#define ZAF_PIECES_ON_THREADS 1
#endif

namespace lzwc {
namespace {

struct slot {
    std::vector<uint8_t> in;
    piece_scratch* scratch = nullptr;
    const std::vector<uint8_t>* out = nullptr;
#if ZAF_PIECES_ON_THREADS
    std::thread worker;
#endif
};

void join(slot& s) {
#if ZAF_PIECES_ON_THREADS
    if (s.worker.joinable()) s.worker.join();
#else
    (void)s;
#endif
}

}  // namespace

bool compress_stream(uint64_t total, unsigned threads, const stream_io& io) {
    if (total == 0) return true;
    const uint64_t pieces = (total + PIECE_SIZE - 1) / PIECE_SIZE;
    if (!ZAF_PIECES_ON_THREADS) threads = 1;
    const unsigned window = static_cast<unsigned>(
        std::min<uint64_t>(std::clamp(threads, 1u, MAX_PIECES_IN_FLIGHT), pieces));
    std::vector<slot> slots(window);
    for (slot& s : slots) {
        s.in.resize(static_cast<size_t>(std::min<uint64_t>(total, PIECE_SIZE)));
        s.scratch = new_piece_scratch();
    }

    bool ok = true;
    uint64_t read = 0, written = 0;
    while (ok && written < pieces) {
        while (ok && read < pieces && read - written < window) {
            slot& s = slots[read % window];
            size_t size = static_cast<size_t>(std::min<uint64_t>(PIECE_SIZE, total - read * PIECE_SIZE));
            if (!io.read(s.in.data(), size)) {
                ok = false;
                break;
            }
            bool first = read == 0, last = read == pieces - 1;
#if ZAF_PIECES_ON_THREADS
            if (window > 1) {
                s.worker = std::thread([&s, size, first, last] {
                    s.out = &compress_piece(s.in.data(), size, first, last, s.scratch);
                });
                ++read;
                continue;
            }
#endif
            s.out = &compress_piece(s.in.data(), size, first, last, s.scratch);
            ++read;
        }
        if (!ok) break;
        slot& s = slots[written % window];
        join(s);
        ok = io.write(s.out->data(), s.out->size());
        ++written;
    }
    for (slot& s : slots) {
        join(s);
        delete_piece_scratch(s.scratch);
    }
    return ok;
}

}  // namespace lzwc
