// The parallel decoder, a pipeline. The calling thread reads the entry's input ahead into a
// stage, in exactly the reads the one-thread path makes (the same requests, in the same
// order), scans it into units (a generation with the stored blocks that follow it) and puts
// each unit in the next free slot of a ring, with a copy of the generation's codes; the
// workers take the slots' generations in order, each as soon as it is free, and decode them
// through the fast loop into the slot. The calling thread writes the oldest unit the moment
// it is decoded, through the output buffer's rules (pieces of out.size bytes, each written
// the moment it is complete, the percentage shown where the scan placed it, between the same
// pieces as on the one-thread path), frees its slot and fills it again.
//
// A unit whose generation is not clean (it may read entries that earlier generations left in
// the tables), whose output exceeds its slot, whose pieces would carry the output past its
// limit, or whose stored blocks are more than the ring holds, is decoded in its turn by the
// one-thread path itself, on tables first made what that path would have left (the entries of
// the generations written since the last such fold, the newest of each), with the reads
// already made handed to it again from the stage; it stops before the next generation's first
// code, and the pipeline goes on from there. The one-thread path takes over for good at the
// stream's last generation, and when the stage cannot hold a unit.
//
// A write that fails while a unit is written: the unit is decoded again on the one-thread
// path from its start, with the pieces already written taken without a write and the failing
// one failed again without asking the disk, so that every field ends as that path leaves it.
//
// What differs: the input is read further ahead, so that after a stop before the end (an
// overflow, the output limit, a failed write) the archive file has been read further than on
// the one-thread path. The input fields (in.total, in.crc and the rest) are those of the
// one-thread path all the same.
#include "codec/parallel_decode.h"

#include <cstring>
#include <new>

#include "codec/codec_memory.h"
#include "codec/crc16.h"
#include "codec/decoder_state.h"
#include "codec/generation_decode.h"
#include "codec/stream_scan.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace {

constexpr uint32_t STAGE_BYTES = 2u << 20;        // input read ahead
constexpr unsigned SLOTS = 16;                    // units in flight
// A generation on a thread stops once its output reaches this, with room for one more code.
constexpr uint32_t SLOT_OUTPUT_STOP = FAST_WINDOW_SIZE - FAST_ROOM_FOR_CODE;
constexpr uint32_t INPUT_PADDING = 8;             // the fast loop loads four bytes past a code
constexpr uint32_t SLOT_INPUT = (48u << 10) + INPUT_PADDING;  // a generation's codes take < 42 KiB
constexpr unsigned ENTRY_SETS = SLOTS + 4;        // tables of the generations in flight or kept
constexpr unsigned BLOCK_RING = 1024;             // stored blocks of the units in flight
constexpr unsigned MAX_CHUNKS = 4096;             // reads held in the stage
constexpr unsigned DONE_SPINS = 1u << 14;         // about 100 microseconds of watching
constexpr unsigned WORK_SPINS = 1u << 8;          // a microsecond or two: idle workers must not take
                                                  // the processors the calling thread needs

// One read of the input, as the one-thread path makes it.
struct chunk {
    uint32_t at;        // stream offset of its first byte: in.prev_total after it
    uint32_t length;    // bytes it gave: 0 for the read that found the end
    uint16_t crc_after; // in.crc once its bytes are folded in
};

// The entries one generation made.
struct entry_set {
    uint16_t prefix[TABLE_SIZE];
    uint8_t suffix[TABLE_SIZE];
};

// A unit in flight: a generation and the stored blocks after it.
struct slot {
    stream_segment generation;
    unsigned first_block, block_count;  // blocks[first_block, + block_count) of the ring, mod BLOCK_RING
    bool one_thread;                    // left to the one-thread path in its turn
    fast_workspace* work;               // its window holds the output, the literal area in place
    uint8_t* input;                     // the generation's codes from the word of its first bit
    unsigned input_len, first_bit;
    entry_set* entries;
    bool done;                          // under the pool's `finished`
    generation_result result;
};

size_t memory_needed() {
    return STAGE_BYTES + size_t{SLOTS} * (sizeof(fast_workspace) + SLOT_INPUT) + sizeof(entry_set) * ENTRY_SETS +
           sizeof(stream_scanner) + sizeof(chunk) * MAX_CHUNKS + sizeof(stream_segment) * BLOCK_RING +
           64 * (2 * SLOTS + ENTRY_SETS + 5);
}
static_assert(STAGE_BYTES + size_t{SLOTS} * (sizeof(fast_workspace) + SLOT_INPUT) + sizeof(entry_set) * ENTRY_SETS +
                      sizeof(stream_scanner) + sizeof(chunk) * MAX_CHUNKS + sizeof(stream_segment) * BLOCK_RING +
                      64 * (2 * SLOTS + ENTRY_SETS + 5) <=
                  PARALLEL_MEMORY_BYTES,
              "the parallel path keeps within its memory");

// The work the threads share. The calling thread fills slots [0, queued) of the run; the
// workers claim them in order by moving `taken`, without a lock. A worker that finds nothing
// to claim for a while sleeps on `queue`, counted in `sleepers`, until the calling thread
// wakes it for the next slot, or for the end (`quit`). Under `finished`, on which the calling
// thread waits: each slot's done.
struct pool {
    plat::lock* queue = nullptr;
    plat::lock* finished = nullptr;
    slot* slots = nullptr;
    uint64_t queued = 0, taken = 0;
    unsigned sleepers = 0;
    bool quit = false;
};

// The next slot for a worker, or nullptr when none is there to claim.
slot* claim(pool& p) {
    for (;;) {
        uint64_t t = plat::count_of(&p.taken);
        if (t >= plat::count_of(&p.queued)) return nullptr;
        if (plat::move_count(&p.taken, t, t + 1)) return &p.slots[t % SLOTS];
    }
}

void worker_main(void* arg) {
    pool& p = *static_cast<pool*>(arg);
    for (;;) {
        // An idle worker watches for the next slot for a while before it sleeps: the calling
        // thread fills one every few tens of microseconds, and waking a sleeper costs it a
        // call to the system.
        slot* next = nullptr;
        for (unsigned spins = 0; spins < WORK_SPINS && next == nullptr; ++spins) {
            if (plat::flag_is_set(&p.quit)) return;
            next = claim(p);
            if (next == nullptr) plat::spin_pause();
        }
        if (next == nullptr) {
            plat::acquire(p.queue);
            plat::set_number(&p.sleepers, p.sleepers + 1);
            while (!p.quit && (next = claim(p)) == nullptr) plat::wait(p.queue);
            plat::set_number(&p.sleepers, p.sleepers - 1);
            plat::release(p.queue);
            if (next == nullptr) return;
        }
        slot& j = *next;
        generation_result r{};
        r.outcome = GENERATION_NOT_CLEAN;
        if (!j.one_thread) {
            fast_tables t{j.entries->prefix, j.entries->suffix, j.work};
            r = decode_generation(j.generation, j.input, j.input_len, j.first_bit, t, SLOT_OUTPUT_STOP);
        }
        plat::acquire(p.finished);
        j.result = r;
        plat::set_flag(&j.done);
        plat::wake_all(p.finished);
        plat::release(p.finished);
    }
}

// The reads made ahead, handed again to the one-thread path when it takes over: the source
// it reads through then, with the real source behind it. Used by the calling thread only.
struct replayed_reads {
    const uint8_t* stage;
    uint32_t stage_base;
    const chunk* chunks;
    unsigned next, count;
    codec_source real;
};

unsigned replay_read(void* owner, uint8_t* dst, unsigned count) {
    replayed_reads& r = *static_cast<replayed_reads*>(owner);
    if (r.next < r.count) {
        const chunk& c = r.chunks[r.next++];
        memcpy(dst, r.stage + (c.at - r.stage_base), c.length);
        return c.length;
    }
    return read_source(r.real, dst, count);
}

// The sink of a unit decoded again after its write failed: the pieces it wrote before are
// taken again without a write, and the next one fails, as the disk made it fail.
bool accept_then_fail(void* owner, const uint8_t*, uint16_t, const uint8_t*, uint16_t) {
    unsigned& pieces_to_accept = *static_cast<unsigned*>(owner);
    if (pieces_to_accept == 0) return false;
    --pieces_to_accept;
    return true;
}

// The byte offset of the word that holds the next bit at p.
uint32_t word_start(const stream_position& p) { return p.bits_used == 16 ? p.taken : p.taken - 2; }

enum unit_scan { UNIT_READY, UNIT_LAST, UNIT_NO_ROOM };

struct decoder {
    decoder(decode_context& context, lzw_state& state, codec_io& channel) : ctx(context), d(state), io(channel) {}
    decode_context& ctx;
    lzw_state& d;
    codec_io& io;
    pool p;
    uint8_t* stage = nullptr;
    chunk* chunks = nullptr;
    stream_scanner* scanner = nullptr;
    stream_segment* blocks = nullptr;  // the ring of stored blocks
    slot slots[SLOTS] = {};
    entry_set* free_sets[ENTRY_SETS] = {};
    unsigned free_count = 0;
    // The entry sets of the generations written since the last fold that still hold an entry
    // no later one made: oldest first, each reaching less far than the one before it.
    entry_set* kept[ENTRY_SETS] = {};
    unsigned kept_end[ENTRY_SETS] = {};
    unsigned kept_count = 0;
    uint64_t written = 0;              // units written: the oldest in flight is slots[written % SLOTS]
    uint64_t filled = 0;               // units put in slots
    uint64_t blocks_used = 0, blocks_freed = 0;

    // The stage: bytes [stage_base, stage_base + stage_len) of the stream, and the reads
    // [0, chunk_count) that gave them.
    uint32_t stage_base = 0, stage_len = 0;
    unsigned chunk_count = 0;
    uint32_t read_total = 0;   // in.total as the reads so far leave it
    uint16_t read_crc = 0;
    bool input_done = false;   // the one-thread path's next read would give nothing

    void show_stage() { scan_bytes(*scanner, stage, stage_base, stage_base + stage_len, input_done); }

    // One read ahead, as refill_input makes it; false when the stage has no room for it, or
    // the input is done.
    bool read_ahead() {
        if (input_done) return false;
        uint32_t request = io.in.size;
        if (read_total + request >= io.in.limit) request = io.in.limit - read_total;
        if (request == 0) {
            input_done = true;
            return true;
        }
        if (STAGE_BYTES - stage_len < request || chunk_count == MAX_CHUNKS) return false;
        unsigned got = read_source(io.source, stage + stage_len, request);
        chunks[chunk_count++] = chunk{read_total, got, read_crc};
        if (got == 0) {
            input_done = true;
            return true;
        }
        read_crc = crc16_block(read_crc, stage + stage_len, got);
        chunks[chunk_count - 1].crc_after = read_crc;
        stage_len += got;
        read_total += got;
        return true;
    }

    // Drops the reads that lie wholly before byte `from` - 1 of the stream.
    void drop_before(uint32_t from) {
        unsigned keep = 0;
        while (keep < chunk_count && chunks[keep].at + chunks[keep].length < from) ++keep;
        if (keep == 0) return;
        uint32_t new_base = keep < chunk_count ? chunks[keep].at : stage_base + stage_len;
        uint32_t shift = new_base - stage_base;
        memmove(stage, stage + shift, stage_len - shift);
        stage_len -= shift;
        stage_base = new_base;
        memmove(chunks, chunks + keep, sizeof(chunk) * (chunk_count - keep));
        chunk_count -= keep;
    }

    // Makes room in the stage: what the units in flight and the scan no longer need goes,
    // once it is a quarter of the stage or nothing is in flight (each drop moves the rest).
    // The writer reads stored blocks from the stage: it finishes what it was handed before
    // the bytes move.
    void drop_unneeded() {
        auto until = [&] {
            return word_start(written < filled ? slots[written % SLOTS].generation.start : scanner->pos);
        };
        if (until() - stage_base < STAGE_BYTES / 4 && written < filled) {
            if (written == handed || !drain()) return;
            if (until() - stage_base < STAGE_BYTES / 4 && written < filled) return;
        } else if (!drain()) {
            return;
        }
        drop_before(until());
        show_stage();
    }

    // The one-thread path from the generation that starts at `start`, on the tables as they
    // are, with the reads made ahead handed to it again; to the end of the stream, or with
    // d.stop_at_generation_end to the next generation.
    int one_thread_from(const stream_position& start) {
        codec_input& in = io.in;
        unsigned replay_from = 0;
        if (start.taken == 0) {
            in.pos = in.len = 0;
            in.total = in.prev_total = 0;
            in.crc = 0;
        } else if (start.ran_out) {
            // A lone final byte was used: every read has been made, the last one gave nothing
            // and left the buffer empty, and the reader knows the stream is over.
            replay_from = chunk_count;
            while (replay_from > 0 && chunks[replay_from - 1].length == 0) --replay_from;
            in.prev_total = replay_from > 0 ? chunks[replay_from - 1].at : 0;
            replay_from = chunk_count;
            in.pos = in.len = 0;
            in.total = read_total;
            in.crc = read_crc;
            d.reader.last_byte = -1;
        } else {
            while (chunks[replay_from].at + chunks[replay_from].length < start.taken) ++replay_from;
            const chunk& c = chunks[replay_from];
            memcpy(in.buf, stage + (c.at - stage_base), c.length);
            in.pos = static_cast<uint16_t>(start.taken - c.at);
            in.len = static_cast<uint16_t>(c.length);
            in.prev_total = c.at;
            in.total = c.at + c.length;
            in.crc = c.crc_after;
            d.reader.last_byte = stage[start.taken - 1 - stage_base];
            ++replay_from;
        }
        d.reader.bit_buffer = start.word;
        d.reader.bits_used = start.bits_used;
        replayed_reads replay{stage, stage_base, chunks, replay_from, chunk_count, io.source};
        io.source = codec_source{&replay, replay_read};
        int r = decode_generations(d, io);
        io.source = replay.real;
        return r;
    }

    // Puts the kept entries into the decoder's tables, as decoding the generations in order
    // would have left them: for each entry, the last generation that made it.
    void fold() {
        unsigned covered = FIRST_CODE;
        for (unsigned i = kept_count; i-- > 0;) {
            unsigned end = kept_end[i];
            if (end > covered) {
                memcpy(d.prefix_table + covered, kept[i]->prefix + covered, (end - covered) * sizeof(uint16_t));
                memcpy(d.suffix_table + covered, kept[i]->suffix + covered, end - covered);
                covered = end;
            }
            free_sets[free_count++] = kept[i];
        }
        kept_count = 0;
    }

    // A written generation's entries, kept until a later one covers them or a fold takes them.
    void keep(entry_set* e, unsigned end) {
        while (kept_count > 0 && kept_end[kept_count - 1] <= end) free_sets[free_count++] = kept[--kept_count];
        kept[kept_count] = e;
        kept_end[kept_count] = end;
        ++kept_count;
    }

    entry_set* take_set() {
        if (free_count == 0) fold();
        return free_sets[--free_count];
    }

    // Bytes through the output buffer, each complete piece written at once; counts the
    // pieces written. False when a write failed.
    bool emit(const uint8_t* src, uint32_t n, unsigned& pieces) {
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

    // Writes one unit: the generation's bytes with its percentages between them, then its
    // stored blocks. False when a write failed.
    bool write_unit(const slot& u, unsigned& pieces) {
        const stream_segment& g = u.generation;
        const generation_result& r = u.result;
        const uint8_t* out = u.work->window + FAST_OUTPUT_START;
        uint32_t done = 0;
        for (unsigned i = 0; i < g.progress_count; ++i) {
            if (!emit(out + done, r.progress_output[i] - done, pieces)) return false;
            done = r.progress_output[i];
            show_progress(io, g.progress[i].taken);
        }
        if (!emit(out + done, r.output - done, pieces)) return false;
        for (unsigned b = 0; b < u.block_count; ++b) {
            const stream_segment& block = blocks[(u.first_block + b) % BLOCK_RING];
            if (!emit(stage + (block.data_at - stage_base), block.count, pieces)) return false;
        }
        return true;
    }

    // Scans the next unit into u: ready for a slot, the stream's last (left to the one-thread
    // path, at u.generation.start), or too large for the room the stage has now.
    unit_scan scan_unit(slot& u) {
        stream_scanner& s = *scanner;
        for (;;) {
            stream_position unit_start = s.pos;
            segment_kind unit_kind = s.next_kind;
            bool unit_ended = s.ended;
            u.one_thread = false;
            u.block_count = 0;
            u.first_block = static_cast<unsigned>(blocks_used % BLOCK_RING);
            scan_result r = scan_next(s, u.generation);
            bool last = r == SCAN_END || (r == SCAN_SEGMENT && u.generation.end == ENDS_STREAM);
            while (r == SCAN_SEGMENT && !last && s.next_kind == SEGMENT_STORED_BLOCK) {
                stream_segment block;
                r = scan_next(s, block);
                if (r != SCAN_SEGMENT || block.end == ENDS_STREAM) {
                    last = r != SCAN_NEED_MORE;
                    break;
                }
                if (blocks_used + u.block_count - blocks_freed < BLOCK_RING && !u.one_thread)
                    blocks[(u.first_block + u.block_count++) % BLOCK_RING] = block;
                else
                    u.one_thread = true;
            }
            if (r == SCAN_SEGMENT && !last) {
                blocks_used += u.block_count;
                return UNIT_READY;
            }
            // Scanned again from its start, once the stage holds more, or by the one-thread path.
            s.pos = unit_start;
            s.next_kind = unit_kind;
            s.ended = unit_ended;
            u.generation.start = unit_start;
            if (last) return UNIT_LAST;
            if (!read_ahead()) {
                drop_unneeded();
                if (!read_ahead()) return UNIT_NO_ROOM;
            }
            while (stage_len < STAGE_BYTES / 2 && read_ahead()) {
            }
            show_stage();
        }
    }

    // Puts a scanned unit in its slot and hands it to the workers.
    void fill(slot& u) {
        const stream_segment& g = u.generation;
        uint32_t from = word_start(g.start);
        uint32_t bytes = g.after.taken - from;
        if (g.start.ran_out || bytes + INPUT_PADDING > SLOT_INPUT) u.one_thread = true;
        u.entries = nullptr;
        if (!u.one_thread) {
            memcpy(u.input, stage + (from - stage_base), bytes);
            memset(u.input + bytes, 0, INPUT_PADDING);
            u.input_len = bytes + INPUT_PADDING;
            u.first_bit = g.start.bits_used == 16 ? 0u : g.start.bits_used;
            u.entries = take_set();
        }
        plat::acquire(p.finished);
        u.done = false;
        plat::release(p.finished);
        plat::set_count(&p.queued, ++filled);
        if (plat::number_of(&p.sleepers) > 0) {
            plat::acquire(p.queue);
            plat::wake_one(p.queue);
            plat::release(p.queue);
        }
    }

    // No slot is claimed from here on; one claimed meanwhile is decoded all the same (taken
    // then stands beyond queued, so that no claim follows it).
    void stop_workers() { plat::set_count(&p.queued, plat::count_of(&p.taken)); }

    // The one-thread path for good, from the generation at start.
    int finish_from(const stream_position& start) {
        stop_workers();
        fold();
        return one_thread_from(start);
    }

    void give_back_set(slot& u) {
        if (u.entries != nullptr) free_sets[free_count++] = u.entries;
        u.entries = nullptr;
    }

    // The writer thread's side: units handed to it are written in order, each with its
    // progress text, through the output buffer. Under `writes`: handed, the units it may
    // write; done_writing, those it has written; and, once a write failed, where (it then
    // writes nothing more). The calling thread leaves io.out alone while the writer may use
    // it, and watches done_writing without the lock.
    plat::lock* writes = nullptr;
    uint64_t handed = 0, done_writing = 0;
    bool write_failed = false, writer_quit = false, writer_sleeps = false;
    unsigned failed_pieces = 0;
    uint64_t failed_total = 0;  // out.total and out.pos before the failed unit
    uint16_t failed_pos = 0;
    uint64_t planned = 0;  // bytes that the units handed so far bring the output to

    void writer_loop() {
        plat::acquire(writes);
        for (;;) {
            if (!writer_quit && !write_failed && done_writing == handed) {
                // The next unit mostly comes within moments: watched for, before sleeping.
                plat::release(writes);
                for (unsigned spins = 0; spins < DONE_SPINS; ++spins) {
                    if (plat::count_of(&handed) != plat::count_of(&done_writing) || plat::flag_is_set(&writer_quit)) break;
                    plat::spin_pause();
                }
                plat::acquire(writes);
            }
            while (!writer_quit && (write_failed || done_writing == handed)) {
                writer_sleeps = true;
                plat::wait(writes);
                writer_sleeps = false;
            }
            if (writer_quit) break;
            const slot& u = slots[done_writing % SLOTS];
            plat::release(writes);
            uint64_t total_before = io.out.total;
            uint16_t pos_before = io.out.pos;
            unsigned pieces = 0;
            bool wrote = write_unit(u, pieces);
            plat::acquire(writes);
            if (wrote) {
                plat::set_count(&done_writing, done_writing + 1);
            } else {
                // Where it failed, before the flag that the calling thread watches.
                failed_pieces = pieces;
                failed_total = total_before;
                failed_pos = pos_before;
                plat::set_flag(&write_failed);
            }
            plat::acquire(p.finished);
            plat::wake_all(p.finished);
            plat::release(p.finished);
        }
        plat::release(writes);
    }

    static void writer_main(void* self) { static_cast<decoder*>(self)->writer_loop(); }

    // Takes back the slots of the units the writer has written, in order.
    void reclaim() {
        uint64_t wrote = plat::count_of(&done_writing);
        while (written < wrote) {
            slot& u = slots[written % SLOTS];
            keep(u.entries, u.generation.next_code);
            u.entries = nullptr;
            blocks_freed += u.block_count;
            ++written;
            ++ctx.generations_written;
        }
    }

    // Waits until the writer has written every unit handed to it, or has met a failed write.
    // False after a failed write.
    bool drain() {
        for (;;) {
            reclaim();
            if (written == handed) return true;
            if (writer_failed_unlocked()) return false;
            plat::acquire(p.finished);
            if (plat::count_of(&done_writing) == written && !writer_failed_unlocked()) plat::wait(p.finished);
            plat::release(p.finished);
        }
    }

    // After a failed write: the failed unit is decoded again on the one-thread path, which
    // ends at the same write, the pieces written before it taken again without a write.
    int replay_failed_write() {
        stop_workers();
        reclaim();
        // (The slots after it are left as they are: a worker may still be decoding one.)
        slot& u = slots[written % SLOTS];
        fold();
        io.out.total = failed_total;
        io.out.pos = failed_pos;
        io.out.write_failed = false;
        codec_sink real = io.sink;
        unsigned pieces_to_accept = failed_pieces;
        io.sink = codec_sink{&pieces_to_accept, accept_then_fail, nullptr};
        int r = one_thread_from(u.generation.start);
        io.sink = real;
        return r;
    }

    // The next unit in order once it is decoded: handed to the writer, or decoded by the
    // one-thread path itself once the writer is done. DECODE_GENERATION_DONE to go on, or the
    // one-thread path's result when it has ended the entry.
    int pass_on(slot& u) {
        uint64_t unit_output = u.result.output;
        for (unsigned b = 0; b < u.block_count; ++b) unit_output += blocks[(u.first_block + b) % BLOCK_RING].count;
        uint64_t end = planned + unit_output;
        if (!u.one_thread && u.result.outcome == GENERATION_CLEAN &&
            u.result.progress_count == u.generation.progress_count && end - end % io.out.size <= io.out.limit) {
            // Where the one-thread path would stand after it, should it take over at once.
            d.old_code = u.result.old_code;
            d.first_char = u.result.first_char;
            planned = end;
            plat::acquire(writes);
            plat::set_count(&handed, handed + 1);
            if (writer_sleeps) plat::wake_all(writes);
            plat::release(writes);
            return DECODE_GENERATION_DONE;
        }
        // Not clean, too large, or its pieces would pass the output limit: the one-thread
        // path decodes it, on the tables as it would have left them.
        if (!drain()) return replay_failed_write();
        give_back_set(u);
        fold();
        d.stop_at_generation_end = true;
        int r = one_thread_from(u.generation.start);
        d.stop_at_generation_end = false;
        if (r != DECODE_GENERATION_DONE) {
            stop_workers();
            return r;
        }
        planned = io.out.total + io.out.pos;
        blocks_freed += u.block_count;
        plat::acquire(writes);
        plat::set_count(&handed, handed + 1);
        plat::set_count(&done_writing, done_writing + 1);
        plat::release(writes);
        ++written;
        return DECODE_GENERATION_DONE;
    }

    // Waits for the next unit to be decoded or for the writer to take back a slot: the
    // calling thread watches for a while before it sleeps.
    void wait_for_progress() {
        auto moved = [&] {
            return (handed < filled && plat::flag_is_set(&slots[handed % SLOTS].done)) ||
                   plat::count_of(&done_writing) != written;
        };
        for (unsigned spins = 0; spins < DONE_SPINS; ++spins) {
            if (moved()) return;
            plat::spin_pause();
        }
        plat::acquire(p.finished);
        while (!moved() && !writer_failed_unlocked()) plat::wait(p.finished);
        plat::release(p.finished);
    }
    // Whether the writer met a failed write (it then writes nothing more).
    bool writer_failed_unlocked() { return plat::flag_is_set(&write_failed); }

    // Whether the stream, as far as the first read-ahead shows, is mostly stored blocks
    // (data that did not compress): the threads would have little to decode, and the
    // one-thread path, which writes such blocks straight from its input buffer, does better on
    // its own. Leaves the scan at the start.
    bool mostly_stored_at_start() {
        stream_scanner& s = *scanner;
        start_scan(s);
        s.count_output = false;
        while (stage_len < STAGE_BYTES / 2 && read_ahead()) {
        }
        show_stage();
        uint64_t stored = 0;
        stream_segment segment;
        while (scan_next(s, segment) == SCAN_SEGMENT && segment.end != ENDS_STREAM)
            if (segment.kind == SEGMENT_STORED_BLOCK) stored += segment.count;
        uint32_t seen = s.pos.taken;
        start_scan(s);
        return stored * 4 > uint64_t{seen} * 3 && seen > 0;
    }

    int run() {
        stream_scanner& s = *scanner;
        start_scan(s);
        s.count_output = false;
        planned = io.out.total + io.out.pos;
        while (stage_len < STAGE_BYTES / 2 && read_ahead()) {
        }
        show_stage();
        for (;;) {
            reclaim();
            if (writer_failed_unlocked()) return replay_failed_write();
            // Every free slot filled, unless the scan must wait for a unit to be written.
            unit_scan scanned = UNIT_READY;
            while (filled - written < SLOTS) {
                slot& u = slots[filled % SLOTS];
                scanned = scan_unit(u);
                if (scanned != UNIT_READY) break;
                fill(u);
            }
            if (handed == filled) {
                // Every unit decoded is with the writer. A full ring waits for it; otherwise,
                // once it is done, the scan goes on where it had no room, or the stream's last
                // generation (or a unit the stage cannot hold) goes to the one-thread path.
                if (scanned == UNIT_READY) {
                    wait_for_progress();
                    continue;
                }
                bool in_flight = written < filled;
                if (!drain()) return replay_failed_write();
                if (scanned == UNIT_NO_ROOM && in_flight) continue;
                return finish_from(s.pos);
            }
            slot& u = slots[handed % SLOTS];
            if (!plat::flag_is_set(&u.done)) {
                wait_for_progress();
                continue;
            }
            int r = pass_on(u);
            if (r != DECODE_GENERATION_DONE) return r;
        }
    }
};

}  // namespace

void set_decode_threads(decode_context& ctx, unsigned n) {
    if (n == 0) n = plat::processor_count();
    ctx.threads = n < 1 ? 1 : n > MAX_DECODE_THREADS ? MAX_DECODE_THREADS : n;
}

unsigned decode_threads(decode_context& ctx) {
    if (ctx.threads == 0) {
        int asked = plat::threads_asked();
        if (asked >= 0) {
            set_decode_threads(ctx, static_cast<unsigned>(asked));
        } else {
            unsigned n = plat::processor_count();
            set_decode_threads(ctx, n < DEFAULT_DECODE_THREADS ? n : DEFAULT_DECODE_THREADS);
        }
    }
    return ctx.threads;
}

bool parallel_wanted(decode_context& ctx, const codec_io& io) {
    return !io.plain_only && io.in.limit >= ctx.parallel_min_packed && decode_threads(ctx) > 1;
}

namespace {

// The writer and the workers started, the entry decoded through them (or on the calling thread
// alone when none could be had), and every thread told to end and waited for.
int run_on_threads(decoder* dec, unsigned threads) {
    dec->writes = plat::make_lock();
    plat::thread* writer = dec->writes != nullptr ? plat::start_thread(decoder::writer_main, dec) : nullptr;
    plat::thread* started[MAX_DECODE_THREADS];
    unsigned started_count = 0;
    for (unsigned i = 0; writer != nullptr && i < threads; ++i) {
        started[started_count] = plat::start_thread(worker_main, &dec->p);
        if (started[started_count] == nullptr) break;
        ++started_count;
    }
    // With no thread to decode or to write, the calling thread decodes alone; the reads it
    // made ahead are handed to it again, so that it reads the stream as the one-thread path
    // does. With fewer workers than asked, the pipeline runs on those it has.
    int r = started_count == 0 ? dec->one_thread_from(stream_position{}) : dec->run();

    plat::acquire(dec->p.queue);
    plat::set_flag(&dec->p.quit);
    plat::wake_all(dec->p.queue);
    plat::release(dec->p.queue);
    for (unsigned i = 0; i < started_count; ++i) plat::join_thread(started[i]);
    if (writer != nullptr) {
        plat::acquire(dec->writes);
        plat::set_flag(&dec->writer_quit);
        plat::wake_all(dec->writes);
        plat::release(dec->writes);
        plat::join_thread(writer);
    }
    if (dec->writes != nullptr) plat::free_lock(dec->writes);
    return r;
}

}  // namespace

int decode_parallel(decode_context& ctx, lzw_state& d, codec_io& io) {
    unsigned threads = decode_threads(ctx);
    // Nothing has been read yet: without the memory or the locks, the one-thread path simply
    // starts.
    uint8_t* block = static_cast<uint8_t*>(codec_take(ctx, MEMORY_WORK, memory_needed()));
    decoder* dec = block != nullptr ? static_cast<decoder*>(codec_take(ctx, MEMORY_WORK, sizeof(decoder))) : nullptr;
    plat::lock* queue = dec != nullptr ? plat::make_lock() : nullptr;
    plat::lock* finished = queue != nullptr ? plat::make_lock() : nullptr;
    if (finished == nullptr) {
        if (queue != nullptr) plat::free_lock(queue);
        if (dec != nullptr) codec_give_back(ctx, MEMORY_WORK, dec, sizeof(decoder));
        if (block != nullptr) codec_give_back(ctx, MEMORY_WORK, block, memory_needed());
        return decode_generations(d, io);
    }
    new (dec) decoder(ctx, d, io);
    uint8_t* at = block;
    auto carve = [&](size_t bytes) {
        uint8_t* here = at;
        at += (bytes + 63) & ~size_t{63};
        return here;
    };
    dec->stage = carve(STAGE_BYTES);
    dec->chunks = reinterpret_cast<chunk*>(carve(sizeof(chunk) * MAX_CHUNKS));
    dec->scanner = reinterpret_cast<stream_scanner*>(carve(sizeof(stream_scanner)));
    dec->blocks = reinterpret_cast<stream_segment*>(carve(sizeof(stream_segment) * BLOCK_RING));
    for (slot& u : dec->slots) {
        u.work = reinterpret_cast<fast_workspace*>(carve(sizeof(fast_workspace)));
        u.input = carve(SLOT_INPUT);
        fast_literals_home(fast_tables{nullptr, nullptr, u.work});
    }
    for (unsigned i = 0; i < ENTRY_SETS; ++i) dec->free_sets[dec->free_count++] = reinterpret_cast<entry_set*>(carve(sizeof(entry_set)));
    dec->p.queue = queue;
    dec->p.finished = finished;
    dec->p.slots = dec->slots;

    int r = dec->mostly_stored_at_start() ? dec->one_thread_from(stream_position{}) : run_on_threads(dec, threads);
    plat::free_lock(finished);
    plat::free_lock(queue);
    dec->~decoder();
    codec_give_back(ctx, MEMORY_WORK, dec, sizeof(decoder));
    codec_give_back(ctx, MEMORY_WORK, block, memory_needed());
    return r;
}
