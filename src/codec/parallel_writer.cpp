// The parallel decoder's writer thread: the units handed to it, in order, through the output
// buffer's rules (pieces of out.size bytes, each written the moment it is complete, the
// percentage shown where the scan placed it, between the same pieces as on the one-thread
// path). Fields: see parallel_parts.h.
#include <cstring>

#include "codec/decoder_state.h"
#include "codec/parallel_parts.h"

namespace {

// Bytes through the output buffer, each complete piece written at once; counts the pieces
// written. False when a write failed.
bool emit(codec_io& io, const uint8_t* src, uint32_t n, unsigned& pieces) {
    codec_output& out = io.out;
    while (n > 0) {
        uint32_t room = out.size - out.pos;
        if (n < room) {
            memcpy(out.buf + out.pos, src, n);
            out.pos = static_cast<uint16_t>(out.pos + n);
            return true;
        }
        bool stored = out.pos == 0 ? write_piece(io, src, out.size, nullptr, 0)
                                   : write_piece(io, out.buf, out.pos, src, static_cast<uint16_t>(room));
        if (!stored) return false;
        ++pieces;
        out.pos = 0;
        src += room;
        n -= room;
    }
    return true;
}

// Writes one unit: the generation's bytes with its percentages between them, then its stored
// blocks. False when a write failed.
bool write_unit(unit_writer& w, const unit& u, unsigned& pieces) {
    codec_io& io = *w.io;
    const stream_segment& g = u.generation;
    const generation_result& r = u.result;
    const uint8_t* out = u.output;
    uint32_t done = 0;
    for (unsigned i = 0; i < g.progress_count; ++i) {
        if (!emit(io, out + done, r.progress_output[i] - done, pieces)) return false;
        done = r.progress_output[i];
        show_progress(io, g.progress[i].taken);
    }
    if (!emit(io, out + done, r.output - done, pieces)) return false;
    for (unsigned b = 0; b < u.block_count; ++b) {
        unsigned place = (u.first_block + b) % BLOCK_RING;
        if (!emit(io, w.block_bytes[place], w.blocks[place].count, pieces)) return false;
    }
    return true;
}

bool accept_then_fail(void* owner, const uint8_t*, uint16_t, const uint8_t*, uint16_t) {
    unsigned& pieces_to_accept = *static_cast<unsigned*>(owner);
    if (pieces_to_accept == 0) return false;
    --pieces_to_accept;
    return true;
}

}  // namespace

void writer_main(void* writer) {
    unit_writer& w = *static_cast<unit_writer*>(writer);
    plat::acquire(w.writes);
    for (;;) {
        if (!w.quit && !w.write_failed && w.done_writing == w.handed) {
            // The next unit mostly comes within moments: watched for, before sleeping.
            plat::release(w.writes);
            for (unsigned spins = 0; spins < DONE_SPINS; ++spins) {
                if (plat::count_of(&w.handed) != plat::count_of(&w.done_writing) || plat::flag_is_set(&w.quit)) break;
                plat::spin_pause();
            }
            plat::acquire(w.writes);
        }
        while (!w.quit && (w.write_failed || w.done_writing == w.handed)) {
            w.sleeps = true;
            plat::wait(w.writes);
            w.sleeps = false;
        }
        if (w.quit) break;
        const unit& u = w.ring[w.done_writing % RING_UNITS];
        plat::release(w.writes);
        uint64_t total_before = w.io->out.total;
        uint16_t pos_before = w.io->out.pos;
        unsigned pieces = 0;
        bool wrote = write_unit(w, u, pieces);
        plat::acquire(w.writes);
        if (wrote) {
            plat::set_count(&w.done_writing, w.done_writing + 1);
        } else {
            // Where it failed, before the flag that the calling thread watches.
            w.failed_pieces = pieces;
            w.failed_total = total_before;
            w.failed_pos = pos_before;
            plat::set_flag(&w.write_failed);
        }
        plat::acquire(w.wake);
        plat::wake_all(w.wake);
        plat::release(w.wake);
    }
    plat::release(w.writes);
}

void hand_to_writer(unit_writer& w) {
    plat::acquire(w.writes);
    plat::set_count(&w.handed, w.handed + 1);
    if (w.sleeps) plat::wake_all(w.writes);
    plat::release(w.writes);
}

void count_written_by_caller(unit_writer& w) {
    plat::acquire(w.writes);
    plat::set_count(&w.handed, w.handed + 1);
    plat::set_count(&w.done_writing, w.done_writing + 1);
    plat::release(w.writes);
}

void end_writer(unit_writer& w) {
    plat::acquire(w.writes);
    plat::set_flag(&w.quit);
    plat::wake_all(w.writes);
    plat::release(w.writes);
}

codec_sink failed_write_replay(unsigned* pieces_to_accept) { return codec_sink{pieces_to_accept, accept_then_fail, nullptr, {}}; }
