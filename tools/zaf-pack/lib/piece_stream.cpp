// The pieces of a stream in a ring of slots: the calling thread reads a piece into a free
// slot and starts its compression, and writes the oldest piece out when its compression has
// ended; a slot's buffers and dictionaries are reused by every piece that passes through it.
#include "piece_stream.h"

#include <algorithm>
#include <vector>

#include "lzw_compress.h"
#include "platform/threads.h"

namespace lzwc {
namespace {

struct slot {
    const options* opt = nullptr;
    std::vector<uint8_t> in;
    size_t size = 0;
    bool first = false, last = false;
    piece_scratch* scratch = nullptr;
    const std::vector<uint8_t>* out = nullptr;  // null: not compressed yet
    plat::thread* worker = nullptr;             // null: none compressing it
};

void compress_slot(slot& s, piece_carry* carry) {
    s.out = &compress_piece(s.in.data(), s.size, s.first, s.last, s.scratch, carry, *s.opt);
}

void compress_on_worker(void* s) { compress_slot(*static_cast<slot*>(s), nullptr); }

// A piece whose thread cannot start is compressed on the calling thread when its turn comes.
void start_worker(slot& s) { s.worker = plat::start_thread(compress_on_worker, &s); }

void join(slot& s) {
    if (s.worker == nullptr) return;
    plat::join_thread(s.worker);
    s.worker = nullptr;
}

}  // namespace

// Every piece is compressed on a thread of its own as soon as it is read, as if it began with
// a generation of its own. When the piece before it turns out to have left its generation
// open, it is compressed again, on the calling thread, going on with that generation; data
// that compresses so well is quick to compress. While pieces are being handed on, the next
// ones read are not compressed ahead, since they would most likely be done again.
bool compress_stream(uint64_t total, unsigned threads, const stream_io& io, int level) {
    if (total == 0) return true;
    const options opt = level_options(level);
    const uint64_t pieces = (total + PIECE_SIZE - 1) / PIECE_SIZE;
    const unsigned window = static_cast<unsigned>(
        std::min<uint64_t>(std::clamp(threads, 1u, MAX_PIECES_IN_FLIGHT), pieces));
    std::vector<slot> slots(window);
    for (slot& s : slots) {
        s.in.resize(static_cast<size_t>(std::min<uint64_t>(total, PIECE_SIZE)));
        s.scratch = new_piece_scratch();
        s.opt = &opt;
    }
    piece_carry* carry = new_piece_carry();
    bool carrying = false;  // the last piece written left its generation open

    bool ok = true;
    uint64_t read = 0, written = 0;
    while (ok && written < pieces) {
        while (ok && read < pieces && read - written < window) {
            slot& s = slots[read % window];
            s.size = static_cast<size_t>(std::min<uint64_t>(PIECE_SIZE, total - read * PIECE_SIZE));
            if (!io.read(s.in.data(), s.size)) {
                ok = false;
                break;
            }
            s.first = read == 0;
            s.last = read == pieces - 1;
            s.out = nullptr;
            if (window > 1 && !carrying) start_worker(s);
            ++read;
        }
        if (!ok) break;
        slot& s = slots[written % window];
        join(s);
        if (s.out == nullptr || carrying) compress_slot(s, carrying ? carry : nullptr);
        carrying = piece_left_open(s.scratch);
        if (carrying) take_open_generation(s.scratch, carry);
        // At the end of a run of pieces handed on, the pieces read meanwhile go to threads.
        for (uint64_t k = written + 1; window > 1 && !carrying && k < read; ++k) {
            slot& t = slots[k % window];
            if (t.worker == nullptr && t.out == nullptr) start_worker(t);
        }
        ok = io.write(s.out->data(), s.out->size());
        ++written;
    }
    for (slot& s : slots) {
        join(s);
        delete_piece_scratch(s.scratch);
    }
    delete_piece_carry(carry);
    return ok;
}

}  // namespace lzwc
