// The parallel decoder. The calling thread reads the entry's input ahead into a stage, in
// exactly the reads the one-thread path makes (the same requests, in the same order), scans
// it into units (a generation with the stored blocks that follow it), and hands the
// generations of a batch of units to the workers as it finds them. It then
// writes each unit's bytes in order through the output buffer's rules: pieces of out.size
// bytes, each written the moment it is complete, and the percentage shown where the scan
// placed it, between the same pieces as on the one-thread path.
//
// The one-thread path takes over at the start of a unit: for the stream's last generation,
// for a generation that is not clean (it may read entries that earlier generations left in
// the tables), for one whose output exceeds its share of the buffers, for one whose pieces
// would carry the output past its limit, and when the stage cannot hold what the scan needs.
// The tables are first made what the one-thread path would have left (each finished
// generation's entries folded in, in order), the reader and the input buffer are set to where
// that path would stand, and the reads already made are handed to it again from the stage.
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

#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/crc16.h"
#include "codec/decoder_state.h"
#include "codec/generation_decode.h"
#include "codec/stream_scan.h"
#include "platform/threads.h"

namespace {

unsigned g_threads = 1;
uint32_t g_threshold = PARALLEL_MIN_PACKED;
uint64_t g_generations_written = 0;

constexpr uint32_t STAGE_BYTES = 3u << 20;        // input read ahead
constexpr uint32_t OUTPUT_BYTES = 8u << 20;       // output of the generations of a batch
constexpr uint32_t GENERATION_SHARE = 512u << 10; // the most output of one generation on a thread
constexpr unsigned MAX_JOBS = OUTPUT_BYTES / GENERATION_SHARE;  // generations in a batch
constexpr unsigned MAX_CHUNKS = 4096;             // reads held in the stage

// One read of the input, as the one-thread path makes it.
struct chunk {
    uint32_t at;        // stream offset of its first byte: in.prev_total after it
    uint32_t length;    // bytes it gave: 0 for the read that found the end
    uint16_t crc_after; // in.crc once its bytes are folded in
};

struct job {
    stream_segment generation;
    stream_bytes view;           // the stage as it was when the generation was scanned
    uint8_t* out;                // GENERATION_SHARE bytes
    generation_entries* entries;
    bool done;
    generation_result result;
};

// A generation and the stored blocks after it, in the order they are written.
struct unit {
    unsigned job;             // the generation's job
    unsigned first_block;     // its stored blocks: blocks[first_block, first_block + block_count)
    unsigned block_count;
};

struct parallel_memory {
    uint8_t* stage;
    uint8_t* output;
    generation_entries* entries;          // MAX_JOBS
    string_places* places;                // one per thread
    stream_scanner* scanner;
    chunk* chunks;                        // MAX_CHUNKS
};

size_t memory_needed(unsigned threads) {
    return STAGE_BYTES + OUTPUT_BYTES + sizeof(generation_entries) * MAX_JOBS + sizeof(string_places) * threads +
           sizeof(stream_scanner) + sizeof(chunk) * MAX_CHUNKS + 64 * 6;
}
static_assert(STAGE_BYTES + OUTPUT_BYTES + sizeof(generation_entries) * MAX_JOBS +
                      sizeof(string_places) * MAX_DECODE_THREADS + sizeof(stream_scanner) +
                      sizeof(chunk) * MAX_CHUNKS + 64 * 6 <=
                  PARALLEL_MEMORY_BYTES,
              "the parallel path keeps within its memory");

// The work the threads share, under the lock.
struct pool {
    plat::lock* lock = nullptr;
    job* jobs = nullptr;
    unsigned job_count = 0, next_job = 0;
    bool quit = false;
};

struct worker {
    pool* shared;
    string_places* places;
};

// Takes the next job not yet taken and decodes it; false when none is left. Called with the
// lock held; returns with it held.
bool run_one_job(pool& p, string_places& places) {
    if (p.next_job >= p.job_count) return false;
    job& j = p.jobs[p.next_job++];
    plat::release(p.lock);
    generation_result r = decode_generation(j.generation, j.view, *j.entries, places, j.out, GENERATION_SHARE);
    plat::acquire(p.lock);
    j.result = r;
    j.done = true;
    plat::wake_all(p.lock);
    return true;
}

void worker_main(void* arg) {
    worker& w = *static_cast<worker*>(arg);
    pool& p = *w.shared;
    plat::acquire(p.lock);
    while (!p.quit) {
        if (!run_one_job(p, *w.places)) plat::wait(p.lock);
    }
    plat::release(p.lock);
}

// The reads made ahead, handed again to the one-thread path when it takes over. Used by the
// calling thread only, one entry at a time.
struct replayed_reads {
    const uint8_t* stage;
    uint32_t stage_base;
    const chunk* chunks;
    unsigned next, count;
    unsigned (*real_read)(uint8_t*, unsigned);
} g_replay;

unsigned replay_read(uint8_t* dst, unsigned count) {
    if (g_replay.next < g_replay.count) {
        const chunk& c = g_replay.chunks[g_replay.next++];
        memcpy(dst, g_replay.stage + (c.at - g_replay.stage_base), c.length);
        return c.length;
    }
    return g_replay.real_read(dst, count);
}

// The pieces a unit wrote before its write failed, taken again without a write.
unsigned g_pieces_to_accept = 0;
bool accept_then_fail(const uint8_t*, uint16_t, const uint8_t*, uint16_t) {
    if (g_pieces_to_accept == 0) return false;
    --g_pieces_to_accept;
    return true;
}

struct decoder {
    lzw_state& d;
    codec_io& io;
    parallel_memory m;
    pool p;
    job jobs[MAX_JOBS];
    unit units[MAX_JOBS];
    stream_segment* blocks = nullptr;  // the stored blocks of a batch
    unsigned block_room = 0;

    // The stage: bytes [stage_base, stage_base + stage_len) of the stream, and the reads
    // [0, chunk_count) that gave them.
    uint32_t stage_base = 0, stage_len = 0;
    unsigned chunk_count = 0;
    uint32_t read_total = 0;   // in.total as the reads so far leave it
    uint16_t read_crc = 0;
    bool input_done = false;   // the one-thread path's next read would give nothing

    stream_bytes view() const { return stream_bytes{m.stage, stage_base, stage_base + stage_len, input_done}; }

    // One read ahead, as refill_input makes it; false when the stage has no room for it.
    bool read_ahead() {
        if (input_done) return false;
        uint32_t request = io.in.size;
        if (read_total + request >= io.in.limit) request = io.in.limit - read_total;
        if (request == 0) {
            input_done = true;
            return true;
        }
        if (STAGE_BYTES - stage_len < request || chunk_count == MAX_CHUNKS) return false;
        unsigned got = io.read(m.stage + stage_len, request);
        m.chunks[chunk_count++] = chunk{read_total, got, read_crc};
        if (got == 0) {
            input_done = true;
            return true;
        }
        read_crc = crc16_block(read_crc, m.stage + stage_len, got);
        m.chunks[chunk_count - 1].crc_after = read_crc;
        stage_len += got;
        read_total += got;
        return true;
    }

    // Drops what lies wholly before the read that holds byte `from` - 1 of the stream.
    void drop_before(uint32_t from) {
        unsigned keep = 0;
        while (keep < chunk_count && m.chunks[keep].at + m.chunks[keep].length < from) ++keep;
        if (keep == 0) return;
        uint32_t new_base = keep < chunk_count ? m.chunks[keep].at : stage_base + stage_len;
        uint32_t shift = new_base - stage_base;
        memmove(m.stage, m.stage + shift, stage_len - shift);
        stage_len -= shift;
        stage_base = new_base;
        memmove(m.chunks, m.chunks + keep, sizeof(chunk) * (chunk_count - keep));
        chunk_count -= keep;
    }

    // The one-thread path from the generation that starts at `start`, on the tables as they
    // are, with the reads made ahead handed to it again.
    int hand_over(const stream_position& start) {
        codec_input& in = io.in;
        unsigned replay_from = 0;
        if (start.taken == 0) {
            in.pos = in.len = 0;
            in.total = in.prev_total = 0;
            in.crc = 0;
        } else {
            while (m.chunks[replay_from].at + m.chunks[replay_from].length < start.taken) ++replay_from;
            const chunk& c = m.chunks[replay_from];
            memcpy(in.buf, m.stage + (c.at - stage_base), c.length);
            in.pos = static_cast<uint16_t>(start.taken - c.at);
            in.len = static_cast<uint16_t>(c.length);
            in.prev_total = c.at;
            in.total = c.at + c.length;
            in.crc = c.crc_after;
            d.reader.last_byte = m.stage[start.taken - 1 - stage_base];
            ++replay_from;
        }
        d.reader.bit_buffer = start.word;
        d.reader.bits_used = start.bits_used;
        g_replay = replayed_reads{m.stage, stage_base, m.chunks, replay_from, chunk_count, io.read};
        io.read = replay_read;
        int r = decode_generations(d, io);
        io.read = g_replay.real_read;
        return r;
    }

    // Puts the generations' entries of units [0, n) into the decoder's tables, as decoding them
    // in order would have left them: for each entry, the last generation that made it.
    void fold(unsigned n) {
        unsigned covered = FIRST_CODE;
        for (unsigned i = n; i-- > 0;) {
            const job& j = jobs[units[i].job];
            unsigned end = j.generation.next_code;
            if (end <= covered) continue;
            memcpy(d.prefix_table + covered, j.entries->prefix + covered, (end - covered) * sizeof(uint16_t));
            memcpy(d.suffix_table + covered, j.entries->suffix + covered, end - covered);
            covered = end;
        }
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
    bool write_unit(const unit& u, unsigned& pieces) {
        const stream_segment& g = jobs[u.job].generation;
        const generation_result& r = jobs[u.job].result;
        const uint8_t* out = jobs[u.job].out;
        uint32_t done = 0;
        for (unsigned i = 0; i < g.progress_count; ++i) {
            if (!emit(out + done, r.progress_output[i] - done, pieces)) return false;
            done = r.progress_output[i];
            show_progress(io, g.progress[i].taken);
        }
        if (!emit(out + done, r.output - done, pieces)) return false;
        for (unsigned b = 0; b < u.block_count; ++b) {
            const stream_segment& block = blocks[u.first_block + b];
            if (!emit(m.stage + (block.data_at - stage_base), block.count, pieces)) return false;
        }
        return true;
    }

    // Waits for the job. The calling thread takes none itself: it would hold up the writing
    // of the job it waits for until its own were done.
    void wait_for(unsigned k) {
        plat::acquire(p.lock);
        while (!jobs[k].done) plat::wait(p.lock);
        plat::release(p.lock);
    }

    int run() {
        stream_scanner& s = *m.scanner;
        start_scan(s);
        s.count_output = false;
        for (;;) {
            // A batch: units from where the scan stands, as many as the buffers take.
            while (stage_len < STAGE_BYTES / 2 && read_ahead()) {
            }
            scan_bytes(s, m.stage, stage_base, stage_base + stage_len, input_done);
            unsigned n = 0, block_count = 0;
            bool take_over = false;
            stream_position take_over_at = s.pos;
            plat::acquire(p.lock);
            p.jobs = jobs;
            p.job_count = 0;
            p.next_job = 0;
            plat::release(p.lock);
            for (;;) {
                stream_position unit_start = s.pos;
                segment_kind unit_kind = s.next_kind;
                bool unit_ended = s.ended;
                stream_segment g;
                unsigned first_block = block_count;
                scan_result r = scan_next(s, g);
                bool fits = r == SCAN_SEGMENT && g.end != ENDS_STREAM;
                while (fits && s.next_kind == SEGMENT_STORED_BLOCK) {
                    if (block_count == block_room) {
                        fits = false;
                        break;
                    }
                    r = scan_next(s, blocks[block_count]);
                    if (r != SCAN_SEGMENT || blocks[block_count].end == ENDS_STREAM) fits = false;
                    ++block_count;
                }
                if (fits && n < MAX_JOBS) {
                    // Decoding starts at once, while the scan goes on.
                    plat::acquire(p.lock);
                    jobs[n] = job{g, view(), m.output + size_t{n} * GENERATION_SHARE, &m.entries[n], false, {}};
                    units[n] = unit{n, first_block, block_count - first_block};
                    ++n;
                    p.job_count = n;
                    plat::wake_all(p.lock);
                    plat::release(p.lock);
                    continue;
                }
                // This unit waits for the next batch, or for the one-thread path.
                s.pos = unit_start;
                s.next_kind = unit_kind;
                s.ended = unit_ended;
                block_count = first_block;
                if (fits) break;
                if (r == SCAN_NEED_MORE && n > 0) break;
                if (r == SCAN_NEED_MORE && read_ahead()) {
                    scan_bytes(s, m.stage, stage_base, stage_base + stage_len, input_done);
                    continue;
                }
                take_over = true;
                take_over_at = unit_start;
                break;
            }
            for (unsigned i = 0; i < n; ++i) {
                wait_for(i);
                const job& j = jobs[i];
                uint64_t unit_output = j.result.output;
                for (unsigned b = 0; b < units[i].block_count; ++b) unit_output += blocks[units[i].first_block + b].count;
                uint64_t end = io.out.total + io.out.pos + unit_output;
                if (j.result.outcome != GENERATION_CLEAN || j.result.progress_count != j.generation.progress_count ||
                    end - end % io.out.size > io.out.limit) {
                    // Not clean, too large, or its pieces would pass the output limit: the
                    // one-thread path goes on from here.
                    plat::acquire(p.lock);
                    p.job_count = p.next_job;
                    plat::release(p.lock);
                    fold(i);
                    return hand_over(j.generation.start);
                }
                uint64_t total_before = io.out.total;
                uint16_t pos_before = io.out.pos;
                unsigned pieces = 0;
                if (!write_unit(units[i], pieces)) {
                    // Decoded again on the one-thread path, which ends at the same write.
                    plat::acquire(p.lock);
                    p.job_count = p.next_job;
                    plat::release(p.lock);
                    fold(i);
                    io.out.total = total_before;
                    io.out.pos = pos_before;
                    io.out.write_failed = false;
                    auto write = io.write;
                    auto progress = io.show_progress;
                    g_pieces_to_accept = pieces;
                    io.write = accept_then_fail;
                    io.show_progress = nullptr;
                    int r = hand_over(j.generation.start);
                    io.write = write;
                    io.show_progress = progress;
                    return r;
                }
                ++g_generations_written;
            }
            fold(n);
            if (take_over) return hand_over(take_over_at);
            drop_before(s.pos.taken);
        }
    }
};

}  // namespace

void set_decode_threads(unsigned n) {
    if (n == 0) n = plat::processor_count();
    g_threads = n < 1 ? 1 : n > MAX_DECODE_THREADS ? MAX_DECODE_THREADS : n;
}

unsigned decode_threads() { return g_threads; }

uint64_t parallel_generations_written() { return g_generations_written; }

void set_parallel_threshold(uint32_t packed_bytes) { g_threshold = packed_bytes; }

bool parallel_wanted(const codec_io& io) { return g_threads > 1 && !io.plain_only && io.in.limit >= g_threshold; }

int decode_parallel(lzw_state& d, codec_io& io) {
    unsigned threads = g_threads;
    uint8_t* block = static_cast<uint8_t*>(malloc(memory_needed(threads)));
    if (block == nullptr) return decode_generations(d, io);
    decoder* dec = static_cast<decoder*>(malloc(sizeof(decoder)));
    stream_segment* blocks = static_cast<stream_segment*>(malloc(sizeof(stream_segment) * 1024));
    plat::lock* lock = plat::make_lock();
    if (dec == nullptr || blocks == nullptr || lock == nullptr) {
        if (lock != nullptr) plat::free_lock(lock);
        free(blocks);
        free(dec);
        free(block);
        return decode_generations(d, io);
    }
    new (dec) decoder{d, io, {}, {}, {}, {}, blocks, 1024};
    uint8_t* at = block;
    auto carve = [&](size_t bytes) {
        uint8_t* here = at;
        at += (bytes + 63) & ~size_t{63};
        return here;
    };
    dec->m.stage = carve(STAGE_BYTES);
    dec->m.output = carve(OUTPUT_BYTES);
    dec->m.entries = reinterpret_cast<generation_entries*>(carve(sizeof(generation_entries) * MAX_JOBS));
    dec->m.places = reinterpret_cast<string_places*>(carve(sizeof(string_places) * threads));
    dec->m.scanner = reinterpret_cast<stream_scanner*>(carve(sizeof(stream_scanner)));
    dec->m.chunks = reinterpret_cast<chunk*>(carve(sizeof(chunk) * MAX_CHUNKS));
    dec->p.lock = lock;

    worker workers[MAX_DECODE_THREADS];
    plat::thread* started[MAX_DECODE_THREADS];
    unsigned started_count = 0;
    for (unsigned i = 0; i < threads; ++i) {
        workers[i] = worker{&dec->p, &dec->m.places[i]};
        started[started_count] = plat::start_thread(worker_main, &workers[i]);
        if (started[started_count] == nullptr) break;
        ++started_count;
    }
    int r = started_count == 0 ? decode_generations(d, io) : dec->run();

    plat::acquire(lock);
    dec->p.quit = true;
    plat::wake_all(lock);
    plat::release(lock);
    for (unsigned i = 0; i < started_count; ++i) plat::join_thread(started[i]);
    plat::free_lock(lock);
    dec->~decoder();
    free(dec);
    free(blocks);
    free(block);
    return r;
}
