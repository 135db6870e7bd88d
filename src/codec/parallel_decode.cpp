// The parallel decoder, a pipeline. The calling thread reads the entry's input ahead into
// two stages in turn, in exactly the reads the one-thread path makes (the same requests, in
// the same order), scans it into units (a generation with the stored blocks that follow it)
// and puts each unit in the next free place of a ring, pointing at the generation's codes
// where they lie in the stage; the workers take the units' generations in order, each as soon
// as it is free, decode them through the fast loop in a workspace of their own and copy the
// bytes to the unit's place. The writer thread writes the oldest unit the
// moment the calling thread hands it over, through the output buffer's rules (pieces of
// out.size bytes, each written the moment it is complete, the percentage shown where the scan
// placed it, between the same pieces as on the one-thread path); the calling thread then takes
// its ring place back and fills it again. The parts are in files of their own: see
// parallel_parts.h, which says which thread owns which fields.
//
// A unit whose generation is not clean (it may read entries that earlier generations left in
// the tables), whose output exceeds its window, whose pieces would carry the output past its
// limit, or whose stored blocks are more than the block ring holds, is decoded in its turn by
// the one-thread path itself, on tables first made what that path would have left (the
// entries of the generations written since the last such fold, the newest of each), with the
// reads already made handed to it again from the stage; it stops before the next generation's
// first code, and the pipeline goes on from there. The one-thread path takes over for good at
// the stream's last generation, and when the stage cannot hold a unit.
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

#include <new>

#include "codec/codec_memory.h"
#include "codec/parallel_pipeline.h"
#include "platform/platform.h"

namespace {

// The block the pipeline's parts are carved from, for `workers` workers.
constexpr size_t memory_needed(unsigned workers) {
    return 2 * (STAGE_BYTES + INPUT_PADDING) + size_t{RING_UNITS} * UNIT_OUTPUT_BYTES +
           sizeof(fast_workspace) * workers +
           sizeof(entry_set) * (ENTRY_SETS + workers) + sizeof(stream_scanner) + sizeof(chunk) * MAX_CHUNKS +
           sizeof(stream_segment) * BLOCK_RING + 64 * (RING_UNITS + 2 * workers + ENTRY_SETS + 5);
}
static_assert(memory_needed(MAX_DECODE_THREADS) + sizeof(pipeline) <= PARALLEL_MEMORY_BYTES,
              "the parallel path keeps within its memory");

}  // namespace

// Takes back the ring places of the units the writer has written, in order.
void pipeline::reclaim() {
    uint64_t wrote = plat::count_of(&writer.done_writing);
    while (written < wrote) {
        unit& u = ring[written % RING_UNITS];
        keep_entries(tables, u.entries, u.generation.next_code);
        u.entries = nullptr;
        blocks_freed += u.block_count;
        ++written;
        ++ctx.generations_written;
    }
}

// Waits until the writer has written every unit handed to it, or has met a failed write.
// False after a failed write.
bool pipeline::drain() {
    for (;;) {
        reclaim();
        if (written == writer.handed) return true;
        if (writer_failed(writer)) return false;
        plat::acquire(pool.finished);
        if (plat::count_of(&writer.done_writing) == written && !writer_failed(writer)) plat::wait(pool.finished);
        plat::release(pool.finished);
    }
}

// Waits for the next unit to be decoded or for the writer to take back a ring place: the
// calling thread watches for a while before it sleeps.
void pipeline::wait_for_progress() {
    auto moved = [&] {
        return (writer.handed < filled && plat::flag_is_set(&ring[writer.handed % RING_UNITS].done)) ||
               plat::count_of(&writer.done_writing) != written;
    };
    for (unsigned spins = 0; spins < DONE_SPINS; ++spins) {
        if (moved()) return;
        plat::spin_pause();
    }
    plat::acquire(pool.finished);
    while (!moved() && !writer_failed(writer)) plat::wait(pool.finished);
    plat::release(pool.finished);
}

// After a failed write: the failed unit is decoded again on the one-thread path, which ends
// at the same write, the pieces written before it taken again without a write.
int pipeline::replay_failed_write() {
    stop_claims(pool);
    reclaim();
    // (The units after it are left as they are: a worker may still be decoding one.)
    unit& u = ring[written % RING_UNITS];
    fold_tables(tables, d);
    io.out.total = writer.failed_total;
    io.out.pos = writer.failed_pos;
    io.out.write_failed = false;
    codec_sink real = io.sink;
    unsigned pieces_to_accept = writer.failed_pieces;
    io.sink = failed_write_replay(&pieces_to_accept);
    int r = decode_from_read_ahead(input, d, io, u.generation.start);
    io.sink = real;
    return r;
}

// The one-thread path for good, from the generation at start.
int pipeline::finish_from(const stream_position& start) {
    stop_claims(pool);
    fold_tables(tables, d);
    return decode_from_read_ahead(input, d, io, start);
}

// The next unit in order once it is decoded: handed to the writer, or decoded by the
// one-thread path itself once the writer is done. DECODE_GENERATION_DONE to go on, or the
// one-thread path's result when it has ended the entry.
int pipeline::pass_on(unit& u) {
    uint64_t unit_output = u.result.output;
    for (unsigned b = 0; b < u.block_count; ++b) unit_output += blocks[(u.first_block + b) % BLOCK_RING].count;
    uint64_t end = planned + unit_output;
    if (!u.one_thread && u.result.outcome == GENERATION_CLEAN &&
        u.result.progress_count == u.generation.progress_count && end - end % io.out.size <= io.out.limit) {
        // Where the one-thread path would stand after it, should it take over at once.
        d.old_code = u.result.old_code;
        d.first_char = u.result.first_char;
        planned = end;
        hand_to_writer(writer);
        return DECODE_GENERATION_DONE;
    }
    // Not clean, too large, or its pieces would pass the output limit: the one-thread path
    // decodes it, on the tables as it would have left them.
    if (!drain()) return replay_failed_write();
    give_back_entry_set(tables, u.entries);
    u.entries = nullptr;
    fold_tables(tables, d);
    d.stop_at_generation_end = true;
    int r = decode_from_read_ahead(input, d, io, u.generation.start);
    d.stop_at_generation_end = false;
    if (r != DECODE_GENERATION_DONE) {
        stop_claims(pool);
        return r;
    }
    planned = io.out.total + io.out.pos;
    blocks_freed += u.block_count;
    count_written_by_caller(writer);
    ++written;
    return DECODE_GENERATION_DONE;
}

int pipeline::run() {
    stream_scanner& s = *scanner;
    start_scan(s);
    s.count_output = false;
    planned = io.out.total + io.out.pos;
    read_half_stage(input, io);
    show_stage(input, s);
    for (;;) {
        reclaim();
        if (writer_failed(writer)) return replay_failed_write();
        // Every free ring place filled, unless the scan must wait for a unit to be written.
        unit_scan scanned = UNIT_READY;
        while (filled - written < RING_UNITS) {
            unit& u = ring[filled % RING_UNITS];
            scanned = scan_unit(u);
            if (scanned != UNIT_READY) break;
            fill(u);
        }
        if (writer.handed == filled) {
            // Every unit decoded is with the writer. A full ring waits for it; otherwise, once
            // it is done, the scan goes on where it had no room, or the stream's last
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
        unit& u = ring[writer.handed % RING_UNITS];
        if (!plat::flag_is_set(&u.done)) {
            wait_for_progress();
            continue;
        }
        int r = pass_on(u);
        if (r != DECODE_GENERATION_DONE) return r;
    }
}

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
int run_on_threads(pipeline* p, unsigned threads) {
    p->writer.writes = plat::make_lock();
    plat::thread* writer = p->writer.writes != nullptr ? plat::start_thread(writer_main, &p->writer) : nullptr;
    plat::thread* started[MAX_DECODE_THREADS];
    unsigned started_count = 0;
    for (unsigned i = 0; writer != nullptr && i < threads; ++i) {
        started[started_count] = plat::start_thread(worker_main, &p->seats[i]);
        if (started[started_count] == nullptr) break;
        ++started_count;
    }
    p->pool.workers = started_count;
    // With no thread to decode or to write, the calling thread decodes alone; the reads it
    // made ahead are handed to it again, so that it reads the stream as the one-thread path
    // does. With fewer workers than asked, the pipeline runs on those it has.
    int r = started_count == 0 ? decode_from_read_ahead(p->input, p->d, p->io, stream_position{}) : p->run();

    end_workers(p->pool);
    for (unsigned i = 0; i < started_count; ++i) plat::join_thread(started[i]);
    if (writer != nullptr) {
        end_writer(p->writer);
        plat::join_thread(writer);
    }
    if (p->writer.writes != nullptr) plat::free_lock(p->writer.writes);
    return r;
}

// Carves the pipeline's parts from one block of memory_needed() bytes.
void carve_parts(pipeline& p, uint8_t* block, unsigned workers) {
    uint8_t* at = block;
    auto carve = [&](size_t bytes) {
        uint8_t* here = at;
        at += (bytes + 63) & ~size_t{63};
        return here;
    };
    p.input.stages[0] = carve(STAGE_BYTES + INPUT_PADDING);
    p.input.stages[1] = carve(STAGE_BYTES + INPUT_PADDING);
    p.input.stage = p.input.stages[0];
    p.input.chunks = reinterpret_cast<chunk*>(carve(sizeof(chunk) * MAX_CHUNKS));
    p.scanner = reinterpret_cast<stream_scanner*>(carve(sizeof(stream_scanner)));
    p.blocks = reinterpret_cast<stream_segment*>(carve(sizeof(stream_segment) * BLOCK_RING));
    for (unit& u : p.ring) {
        u.output = carve(UNIT_OUTPUT_BYTES);
    }
    for (unsigned i = 0; i < workers; ++i) {
        p.seats[i].pool = &p.pool;
        p.seats[i].work = reinterpret_cast<fast_workspace*>(carve(sizeof(fast_workspace)));
        p.seats[i].made = reinterpret_cast<entry_set*>(carve(sizeof(entry_set)));
        fast_literals_home(fast_tables{nullptr, nullptr, p.seats[i].work});
    }
    for (unsigned i = 0; i < ENTRY_SETS; ++i)
        p.tables.free_sets[p.tables.free_count++] = reinterpret_cast<entry_set*>(carve(sizeof(entry_set)));
    p.pool.ring = p.ring;
    p.writer.io = &p.io;
    p.writer.ring = p.ring;
    p.writer.blocks = p.blocks;
    p.writer.block_bytes = p.block_bytes;
}

}  // namespace

int decode_parallel(decode_context& ctx, lzw_state& d, codec_io& io) {
    unsigned threads = decode_threads(ctx);
    // Nothing has been read yet: without the memory or the locks, the one-thread path simply
    // starts.
    uint8_t* block = static_cast<uint8_t*>(codec_take(ctx, MEMORY_WORK, memory_needed(threads)));
    pipeline* p = block != nullptr ? static_cast<pipeline*>(codec_take(ctx, MEMORY_WORK, sizeof(pipeline))) : nullptr;
    plat::lock* queue = p != nullptr ? plat::make_lock() : nullptr;
    plat::lock* finished = queue != nullptr ? plat::make_lock() : nullptr;
    if (finished == nullptr) {
        if (queue != nullptr) plat::free_lock(queue);
        if (p != nullptr) codec_give_back(ctx, MEMORY_WORK, p, sizeof(pipeline));
        if (block != nullptr) codec_give_back(ctx, MEMORY_WORK, block, memory_needed(threads));
        return decode_generations(d, io);
    }
    new (p) pipeline(ctx, d, io);
    carve_parts(*p, block, threads);
    p->pool.queue = queue;
    p->pool.finished = finished;
    p->writer.wake = finished;

    int r = p->mostly_stored_at_start() ? decode_from_read_ahead(p->input, d, io, stream_position{})
                                        : run_on_threads(p, threads);
    plat::free_lock(finished);
    plat::free_lock(queue);
    p->~pipeline();
    codec_give_back(ctx, MEMORY_WORK, p, sizeof(pipeline));
    codec_give_back(ctx, MEMORY_WORK, block, memory_needed(threads));
    return r;
}
