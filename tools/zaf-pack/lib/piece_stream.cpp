// The pieces of a stream in a ring of slots. The calling thread reads each piece into a free
// buffer and writes the oldest piece out when its compression has ended; workers, started
// once for the whole stream, take the pieces read in order as soon as they are free. Every
// piece is compressed in the buffer that holds it (compress_piece_in_place), so a piece in
// flight costs its input and little more; the dictionaries belong to the workers, not to the
// slots. A piece compressed before the ones ahead of it, and sure to count, keeps only its
// output and gives its buffer back, so that one slow piece does not hold the others up: the
// buffers and the outputs kept share one budget.
//
// A piece is compressed ahead as if the one before it ends its generation in itself. Until
// that is known, its stream stays in the buffer's slack, and its own bytes are kept: should
// the piece before hand its generation on, the piece is compressed again, on the calling
// thread, going on with that generation. Which of the two a piece does is published as soon
// as it is sure (most pieces know it after their first few generations), and passed on to the
// pieces after it that were waiting for it.
//
// The timelines and the variants measured and set aside are in docs/performance-notes.md.
#include "piece_stream.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "lzw_compress.h"
#include "platform/threads.h"

namespace lzwc {
namespace {

// How a piece ends, once known: with its generation ended in itself, or handed on.
enum class piece_end : uint8_t { UNKNOWN, CLOSED, OPEN };

// Whether a compression's bytes are the piece's: known so when the piece before ends closed
// (or the compression went on with its generation); not when it handed it on.
enum class validity : uint8_t { PENDING, VALID, INVALID };

enum class run_state : uint8_t { EMPTY, READ, RUNNING, DONE };

struct stream;

struct slot {
    stream* owner = nullptr;
    uint8_t* buffer = nullptr;    // PIECE_SLACK bytes, then the piece's; null once kept apart
    std::vector<uint8_t> rest;    // the stream's bytes after those in buffer
    std::vector<uint8_t> kept;    // the whole stream, once it gave its buffer back
    uint64_t index = 0;
    size_t size = 0;
    // The current compression; under the stream's lock.
    run_state run = run_state::EMPTY;
    validity valid = validity::PENDING;
    bool said_closed = false;
    bool open = false;      // it ended with the generation handed on, held in scratch
    bool given_up = false;
    bool abandon = false;   // set when the compression's bytes are known not to count
    size_t in_buffer = 0;
    piece_scratch* scratch = nullptr;  // while compressing, and after an open end until written
};

struct stream {
    plat::lock* lock = nullptr;
    const options* opt = nullptr;
    uint64_t pieces = 0;
    std::vector<slot> slots;
    std::vector<piece_end> ends;  // by piece
    std::vector<piece_scratch*> idle;  // the workers' scratches not in use
    uint64_t written = 0, read = 0;    // pieces written out, and read in (under the lock)
    unsigned workers = 0;              // worker threads running
    bool stop = false;
    // The buffers, each buffer_size bytes: those there are and the outputs kept apart hold
    // at most budget bytes.
    size_t buffer_size = 0;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;  // every buffer there is
    std::vector<uint8_t*> free_buffers;  // free, their pages touched
    unsigned preparing = 0;              // buffers a worker is having the system give pages
    size_t held = 0, budget = 0;

    slot& slot_of(uint64_t k) { return slots[k % slots.size()]; }

    // Under the lock: whether the next piece may be read now.
    bool may_read() const {
        return read < pieces && read - written < slots.size() && (!free_buffers.empty() || held + buffer_size <= budget);
    }
    // Under the lock: whether a worker with nothing to compress should make a buffer ready
    // for a piece still to be read.
    bool buffer_wanted() const {
        return read + free_buffers.size() + preparing < pieces && held + buffer_size <= budget;
    }
    // Under the lock, for a buffer that a piece kept apart no longer needs (still counted in
    // held, with that piece's output): whether it goes to a piece still to be read, within the
    // budget, rather than back to the system, so that the next reading does not wait for a
    // new buffer's pages (a reading into a new buffer took 1 to 2 ms, into one used before
    // 0.3 ms).
    bool buffer_to_keep() const { return read + free_buffers.size() + preparing < pieces && held <= budget; }
    uint8_t* new_buffer() {
        held += buffer_size;
        buffers.emplace_back(new uint8_t[buffer_size]);
        return buffers.back().get();
    }
    // Under the lock: a buffer for the next piece (may_read() true).
    uint8_t* take_buffer() {
        if (free_buffers.empty()) return new_buffer();
        uint8_t* b = free_buffers.back();
        free_buffers.pop_back();
        return b;
    }
    // Under the lock: the buffer, to be given back to the system outside it.
    std::unique_ptr<uint8_t[]> release(uint8_t* b) {
        for (std::unique_ptr<uint8_t[]>& owned : buffers) {
            if (owned.get() != b) continue;
            std::unique_ptr<uint8_t[]> out = std::move(owned);
            owned = std::move(buffers.back());
            buffers.pop_back();
            held -= buffer_size;
            return out;
        }
        return nullptr;
    }
    // Under the lock: a buffer no longer used. Once every piece is read it goes back to the
    // system at once, while the last pieces are compressed, rather than all after the end.
    std::unique_ptr<uint8_t[]> give_back(uint8_t* b) {
        if (read < pieces) {
            free_buffers.push_back(b);
            return nullptr;
        }
        return release(b);
    }
};

// Under the lock: piece k ends so; the pieces after it that were waiting for it learn
// whether their compressions count, and those that already know their own end publish it.
void publish(stream& st, uint64_t k, piece_end e) {
    for (;;) {
        st.ends[k] = e;
        plat::wake_all(st.lock);
        if (k + 1 >= st.pieces) return;
        slot& next = st.slot_of(k + 1);
        if (next.index != k + 1 || next.valid != validity::PENDING ||
            (next.run != run_state::RUNNING && next.run != run_state::DONE))
            return;
        if (e == piece_end::OPEN) {
            next.valid = validity::INVALID;
            plat::set_flag(&next.abandon);
            return;
        }
        next.valid = validity::VALID;
        if (next.run == run_state::DONE && !next.given_up) {
            e = next.open ? piece_end::OPEN : piece_end::CLOSED;
        } else if (next.said_closed) {
            e = piece_end::CLOSED;
        } else {
            return;
        }
        ++k;
    }
}

// The compression of a slot's piece says it ends closed.
void said_closed(void* arg) {
    slot& s = *static_cast<slot*>(arg);
    stream& st = *s.owner;
    plat::acquire(st.lock);
    s.said_closed = true;
    if (s.valid == validity::VALID) publish(st, s.index, piece_end::CLOSED);
    plat::release(st.lock);
}

// The compression of a slot's piece has filled the slack: it may go on over the piece's own
// bytes once its bytes are known to count.
bool may_overwrite(void* arg) {
    slot& s = *static_cast<slot*>(arg);
    stream& st = *s.owner;
    plat::acquire(st.lock);
    while (s.valid == validity::PENDING && !st.stop) plat::wait(st.lock);
    bool ok = s.valid == validity::VALID && !st.stop;
    plat::release(st.lock);
    return ok;
}

// Under the lock: the piece a worker takes next, the oldest read and not taken, or null. None
// at or after a piece whose predecessor hands its generation on: those are compressed again
// on the calling thread anyway.
slot* next_piece(stream& st) {
    if (st.idle.empty()) return nullptr;
    for (uint64_t k = st.written; k < st.read; ++k) {
        slot& s = st.slot_of(k);
        piece_end before = k == 0 ? piece_end::CLOSED : st.ends[k - 1];
        if (before == piece_end::OPEN) return nullptr;
        if (s.run == run_state::READ) return &s;
    }
    return nullptr;
}

// Compresses the slot's piece, taken under the lock, and says how it ended.
void compress_taken(stream& st, slot& s) {
    piece_place place;
    place.may_overwrite = may_overwrite;
    place.closed = said_closed;
    place.ctx = &s;
    place.give_up = &s.abandon;
    plat::release(st.lock);
    in_place_result r = compress_piece_in_place(s.buffer, s.size, s.index == 0, s.index + 1 == st.pieces,
                                                s.scratch, nullptr, *st.opt, place);
    std::swap(s.rest, *r.rest);
    plat::acquire(st.lock);
    s.in_buffer = r.in_buffer;
    s.given_up = r.given_up;
    s.open = !r.given_up && piece_left_open(s.scratch);
    // Done before the pieces ahead of it and sure to count: its output alone waits, when that
    // is well under the buffer that held it.
    const size_t out = s.in_buffer + s.rest.size();
    if (s.valid == validity::VALID && !s.given_up && s.index != st.written && out <= st.buffer_size / 2) {
        plat::release(st.lock);
        s.kept.reserve(out);
        s.kept.assign(s.buffer, s.buffer + s.in_buffer);
        s.kept.insert(s.kept.end(), s.rest.begin(), s.rest.end());
        std::vector<uint8_t>().swap(s.rest);
        plat::acquire(st.lock);
        st.held += s.kept.size();
        std::unique_ptr<uint8_t[]> done;
        if (st.buffer_to_keep()) st.free_buffers.push_back(s.buffer);
        else done = st.release(s.buffer);
        s.buffer = nullptr;
        s.in_buffer = 0;
        if (done) {
            plat::release(st.lock);
            done.reset();
            plat::acquire(st.lock);
        }
    }
    s.run = run_state::DONE;
    if (!s.open) {
        st.idle.push_back(s.scratch);
        s.scratch = nullptr;
    }
    if (s.open && s.valid == validity::VALID) publish(st, s.index, piece_end::OPEN);
    plat::wake_all(st.lock);
}

// A worker: takes the pieces as they are read, in order, until the stream stops.
void worker_main(void* arg) {
    stream& st = *static_cast<stream*>(arg);
    plat::acquire(st.lock);
    while (!st.stop) {
        slot* s = next_piece(st);
        if (s == nullptr && st.buffer_wanted()) {
            // Nothing to compress yet: a buffer for the calling thread to read into, its pages
            // given by the system now rather than one by one while that thread reads.
            uint8_t* b = st.new_buffer();
            ++st.preparing;
            plat::release(st.lock);
            for (size_t i = 0; i < st.buffer_size; i += 4096) b[i] = 0;
            plat::acquire(st.lock);
            --st.preparing;
            st.free_buffers.push_back(b);
            plat::wake_all(st.lock);
            continue;
        }
        if (s == nullptr) {
            plat::wait(st.lock);
            continue;
        }
        const uint64_t k = s->index;
        piece_end before = k == 0 ? piece_end::CLOSED : st.ends[k - 1];
        s->scratch = st.idle.back();
        st.idle.pop_back();
        s->run = run_state::RUNNING;
        s->valid = before == piece_end::CLOSED ? validity::VALID : validity::PENDING;
        s->said_closed = s->open = s->given_up = s->abandon = false;
        compress_taken(st, *s);
    }
    plat::release(st.lock);
}

}  // namespace

bool compress_stream(uint64_t total, unsigned threads, const stream_io& io, int level) {
    if (total == 0) return true;
    const options opt = level_options(level);
    stream st;
    st.opt = &opt;
    st.pieces = (total + PIECE_SIZE - 1) / PIECE_SIZE;
    st.ends.assign(st.pieces, piece_end::UNKNOWN);
    // Pieces read ahead: two more than the workers, so that each has the next piece ready
    // while the oldest is written, and one more than the workers at most; one without
    // workers. Pieces in flight: as many more as the outputs kept apart leave room for.
    threads = std::max(threads, 1u);
    const unsigned asked = threads > 1 ? std::min(threads, MAX_PIECES_READ - 1) : 0;
    const uint64_t buffers = std::min<uint64_t>(asked > 0 ? std::min(asked + 2, MAX_PIECES_READ) : 1, st.pieces);
    if (asked > 0) st.lock = plat::make_lock();
    const unsigned pool = st.lock != nullptr ? static_cast<unsigned>(std::min<uint64_t>(asked, buffers)) : 0;
    st.slots.resize(static_cast<size_t>(pool > 0 ? std::min<uint64_t>(MAX_PIECES_IN_FLIGHT, st.pieces) : 1));
    for (slot& s : st.slots) s.owner = &st;
    st.buffer_size = PIECE_SLACK + static_cast<size_t>(std::min<uint64_t>(total, PIECE_SIZE));
    st.budget = static_cast<size_t>(pool > 0 ? buffers : 1) * st.buffer_size;
    for (unsigned i = 0; i < pool; ++i) st.idle.push_back(new_piece_scratch());
    // The first piece's buffer, there before any worker can take the room for the ones it
    // makes ready.
    st.free_buffers.push_back(st.new_buffer());
    std::vector<plat::thread*> threads_started;
    for (unsigned i = 0; i < pool; ++i) {
        plat::thread* t = plat::start_thread(worker_main, &st);
        if (t == nullptr) break;  // the calling thread does what no worker takes
        threads_started.push_back(t);
    }
    st.workers = static_cast<unsigned>(threads_started.size());
    piece_scratch* own = new_piece_scratch();  // the calling thread's
    piece_carry* carry = new_piece_carry();
    bool carrying = false;  // the last piece written handed its generation on
    auto lock = [&] {
        if (st.lock != nullptr) plat::acquire(st.lock);
    };
    auto unlock = [&] {
        if (st.lock != nullptr) plat::release(st.lock);
    };

    bool ok = true;
    lock();
    while (ok && st.written < st.pieces) {
        const uint64_t written = st.written;
        if (st.may_read()) {
            // The next piece, while there is room for it.
            slot& s = st.slot_of(st.read);
            s.buffer = st.take_buffer();
            s.size = static_cast<size_t>(std::min<uint64_t>(PIECE_SIZE, total - st.read * PIECE_SIZE));
            unlock();
            ok = io.read(s.buffer + PIECE_SLACK, s.size);
            lock();
            if (!ok) break;
            s.index = st.read;
            s.run = run_state::READ;
            ++st.read;
            if (st.lock != nullptr) plat::wake_all(st.lock);
            continue;
        }
        slot& s = st.slot_of(written);
        // Not read yet (its buffer is being made ready), or being compressed; a worker takes
        // the piece unless it goes on with the generation the piece before handed on, or no
        // worker runs.
        if (s.run == run_state::EMPTY || s.run == run_state::RUNNING ||
            (s.run == run_state::READ && st.workers > 0 && !carrying && !st.idle.empty())) {
            plat::wait(st.lock);
            continue;
        }
        bool counts = s.run == run_state::DONE && s.valid == validity::VALID && !s.given_up;
        piece_scratch* held = s.scratch;  // holds the piece's open generation
        if (!counts) {
            // Never compressed, or compressed as if the piece before had ended closed when it
            // handed its generation on: compressed now, going on with that generation.
            if (s.scratch != nullptr) st.idle.push_back(s.scratch);
            s.scratch = nullptr;
            s.valid = validity::VALID;
            s.said_closed = false;
            s.run = run_state::RUNNING;
            unlock();
            piece_place place;
            place.closed = st.lock != nullptr ? said_closed : nullptr;
            place.ctx = &s;
            in_place_result r = compress_piece_in_place(s.buffer, s.size, written == 0, written + 1 == st.pieces, own,
                                                        carrying ? carry : nullptr, opt, place);
            std::swap(s.rest, *r.rest);
            lock();
            s.in_buffer = r.in_buffer;
            s.open = piece_left_open(own);
            s.run = run_state::DONE;
            if (st.lock != nullptr && s.open) publish(st, written, piece_end::OPEN);
            held = own;
        }
        // Known already, from the compression itself; said again for any piece still waiting.
        if (st.lock != nullptr) publish(st, written, s.open ? piece_end::OPEN : piece_end::CLOSED);
        else st.ends[written] = s.open ? piece_end::OPEN : piece_end::CLOSED;
        unlock();
        carrying = s.open;
        if (carrying) take_open_generation(held, carry);
        if (s.buffer == nullptr) {
            ok = io.write(s.kept.data(), s.kept.size());
        } else {
            ok = (s.in_buffer == 0 || io.write(s.buffer, s.in_buffer)) &&
                 (s.rest.empty() || io.write(s.rest.data(), s.rest.size()));
        }
        lock();
        if (held != own && held != nullptr) st.idle.push_back(held);
        if (s.buffer != nullptr) {
            std::unique_ptr<uint8_t[]> done = st.give_back(s.buffer);
            s.buffer = nullptr;
            if (done) {
                unlock();
                done.reset();
                lock();
            }
        } else {
            st.held -= s.kept.size();
            std::vector<uint8_t>().swap(s.kept);
        }
        s.scratch = nullptr;
        s.run = run_state::EMPTY;
        ++st.written;
        if (st.lock != nullptr) plat::wake_all(st.lock);
    }
    st.stop = true;
    for (slot& s : st.slots) plat::set_flag(&s.abandon);
    if (st.lock != nullptr) plat::wake_all(st.lock);
    unlock();
    for (plat::thread* t : threads_started) plat::join_thread(t);
    for (slot& s : st.slots) {
        if (s.scratch != nullptr) delete_piece_scratch(s.scratch);
    }
    for (piece_scratch* p : st.idle) delete_piece_scratch(p);
    delete_piece_scratch(own);
    delete_piece_carry(carry);
    if (st.lock != nullptr) plat::free_lock(st.lock);
    return ok;
}

}  // namespace lzwc
