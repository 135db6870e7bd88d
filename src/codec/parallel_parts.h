// The parts of the parallel decoder (parallel_decode.cpp), each in a file of its own:
//   parallel_read_ahead.cpp  the stages of input read ahead, and their replay to the one-thread path
//   parallel_tables.cpp      the entry sets of the generations written, and their folding into
//                            the decoder's tables
//   parallel_units.cpp       the ring of units in flight and the workers that decode them
//   parallel_writer.cpp      the writer thread, which writes the decoded units in order
// One name per thing: a unit is a generation with the stored blocks that follow it; the ring
// holds the units in flight, each in one place of it; a worker decodes a unit's generation.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "codec/fast_loop.h"
#include "codec/generation_decode.h"
#include "codec/stream_scan.h"
#include "platform/threads.h"

struct lzw_state;

// Input read ahead: two stages, reads going into one of them at a time (see read_ahead).
constexpr uint32_t STAGE_BYTES = 5u << 18;
constexpr unsigned RING_UNITS = 16;               // units in flight
// A unit's decoded bytes, copied from the window of the worker that decoded it: a generation on
// a worker stops once its output reaches UNIT_OUTPUT_STOP in the window, with room for one more
// code (larger ones are left to the one-thread path).
constexpr uint32_t UNIT_OUTPUT_BYTES = 384u << 10;
constexpr uint32_t UNIT_OUTPUT_STOP = FAST_OUTPUT_START + UNIT_OUTPUT_BYTES - FAST_ROOM_FOR_CODE;
static_assert(FAST_OUTPUT_START + UNIT_OUTPUT_BYTES <= FAST_WINDOW_SIZE, "a unit's output fits a worker's window");
constexpr uint32_t INPUT_PADDING = 8;             // the fast loop loads four bytes past a code
constexpr uint32_t UNIT_INPUT = (48u << 10) + INPUT_PADDING;  // a generation's codes take < 42 KiB
constexpr unsigned ENTRY_SETS = RING_UNITS + 4;   // tables of the generations in flight or kept
constexpr unsigned BLOCK_RING = 1024;             // stored blocks of the units in flight
constexpr unsigned MAX_CHUNKS = 4096;             // reads held in the stage
constexpr unsigned DONE_SPINS = 1u << 14;         // about 100 microseconds of watching
constexpr unsigned WATCHERS = 4;                  // idle workers that watch for the next unit
                                                  // (see docs/performance-notes.md)
constexpr unsigned WATCH_SPINS = 1u << 12;        // about 25 microseconds

// ---- The read-ahead (parallel_read_ahead.cpp). Owned by the calling thread. The reads go
// into one of two stages; when it is full, the reads the scan still needs are copied to the
// start of the other one and the reads go on there. Bytes in a stage never move: the workers
// decode the units' codes and the writer writes the stored blocks where they lie, and the
// calling thread takes a stage again only once every unit scanned from it is written.

// One read of the input, as the one-thread path makes it.
struct chunk {
    uint32_t at;          // stream offset of its first byte: in.prev_total after it
    uint32_t length;      // bytes it gave: 0 for the read that found the end
    const uint8_t* data;  // where its bytes lie, in one of the stages
    uint16_t crc_after;   // in.crc once its bytes are folded in
};

// The stage reads go into holds bytes [base, base + length) of the stream; the reads
// [0, chunk_count) are those the one-thread path may be handed again, oldest first.
struct read_ahead {
    uint8_t* stages[2] = {};  // STAGE_BYTES each, and INPUT_PADDING more that no read fills
    uint8_t* stage = nullptr;  // the one reads go into
    chunk* chunks = nullptr;
    uint32_t base = 0, length = 0;
    unsigned chunk_count = 0;
    uint32_t read_total = 0;  // in.total as the reads so far leave it
    uint16_t read_crc = 0;    // in.crc likewise
    bool input_done = false;  // the one-thread path's next read would give nothing
};

// One read ahead through io's source, as refill_input makes it; false when the stage has no
// room for it, or the input is done.
bool read_more(read_ahead& r, const codec_io& io);
// Reads ahead while the stage is less than half full.
void read_half_stage(read_ahead& r, const codec_io& io);
// Drops the reads that lie wholly before byte `from` - 1 of the stream.
void drop_reads_before(read_ahead& r, uint32_t from);
// Whether the stage has no room for the next read.
bool stage_full(const read_ahead& r, const codec_io& io);
// The reads from the one that holds byte `from` - 1 copied to the start of the other stage,
// where the reads go on. The caller makes sure that nothing still reads the other stage.
void switch_stage(read_ahead& r, uint32_t from);
// Shows the scanner the bytes the stage holds.
void show_stage(const read_ahead& r, stream_scanner& s);
// The one-thread path from the generation that starts at `start`, on the tables as they are,
// with the reads made ahead handed to it again through a source of their own; to the end of
// the stream, or with d.stop_at_generation_end to the next generation.
int decode_from_read_ahead(const read_ahead& r, lzw_state& d, codec_io& io, const stream_position& start);

// The byte offset of the word that holds the next bit at p.
inline uint32_t word_start(const stream_position& p) { return p.bits_used == 16 ? p.taken : p.taken - 2; }

// ---- The tables (parallel_tables.cpp). Owned by the calling thread; a worker writes the
// entry set of the unit it decodes, and the calling thread takes it back once that unit is
// written.

// The entries one generation made.
struct entry_set {
    uint16_t prefix[TABLE_SIZE];
    uint8_t suffix[TABLE_SIZE];
};

struct table_folding {
    entry_set* free_sets[ENTRY_SETS] = {};
    unsigned free_count = 0;
    // The entry sets of the generations written since the last fold that still hold an entry
    // no later one made: oldest first, each reaching less far than the one before it.
    entry_set* kept[ENTRY_SETS] = {};
    unsigned kept_end[ENTRY_SETS] = {};
    unsigned kept_count = 0;
};

// Puts the kept entries into the decoder's tables, as decoding the generations in order would
// have left them: for each entry, the last generation that made it.
void fold_tables(table_folding& t, lzw_state& d);
// A written generation's entries (those below end), kept until a later one covers them or a
// fold takes them.
void keep_entries(table_folding& t, entry_set* e, unsigned end);
// A free entry set, folding the kept ones first when none is free.
entry_set* take_entry_set(table_folding& t, lzw_state& d);
void give_back_entry_set(table_folding& t, entry_set* e);

// ---- The units in flight and the workers (parallel_units.cpp). The calling thread writes a
// unit's fields before it queues it and reads them back once `done` is set; a worker writes
// only `result` and `done` (under the pool's `finished`), and the entry set and window it was
// given.

struct unit {
    stream_segment generation;
    unsigned first_block, block_count;  // blocks[first_block, + block_count) of the block ring, mod BLOCK_RING
    bool one_thread;                    // left to the one-thread path in its turn
    uint8_t* output;                    // UNIT_OUTPUT_BYTES: the generation's bytes once decoded
    const uint8_t* input;               // the generation's codes in the stage, from the word of its
    unsigned input_len, first_bit;      // first bit, and INPUT_PADDING bytes after them
    entry_set* entries;
    bool done;                          // under the pool's `finished`
    generation_result result;
};

// The work the threads share. The calling thread fills ring places [0, queued) of the run; the
// workers claim them in order by moving `taken`, without a lock. A worker that finds nothing
// to claim for a while sleeps on `queue`, counted in `sleepers`, until the calling thread
// wakes it for the next unit, or for the end (`quit`). Under `finished`, on which the calling
// thread waits: each unit's done.
struct worker_pool {
    plat::lock* queue = nullptr;
    plat::lock* finished = nullptr;
    unit* ring = nullptr;
    uint64_t queued = 0, taken = 0;
    unsigned sleepers = 0;
    unsigned workers = 0;   // started
    unsigned watchers = 0;  // idle workers watching for a unit, or about to sleep
    bool quit = false;
};

// One worker: the pool, and the workspace it decodes in, its own for the whole entry, so that
// its window and string places stay in the worker's cache from one unit to the next (a
// workspace of each ring place made every unit start on memory another processor had last,
// and cost the workers about 1.7 times the one-thread path's time per byte).
struct worker_seat {
    struct worker_pool* pool;
    fast_workspace* work;  // the literal area in place
    // The entries it makes, copied to the unit's entry set once the generation is decoded:
    // written where they lie in the worker's cache rather than in a set another processor
    // had last.
    entry_set* made;
};

// A worker thread's whole life, given its worker_seat.
void worker_main(void* seat);
// Hands the unit at ring place `queued_before` (counted from the start) to the workers.
void queue_unit(worker_pool& p, unit& u, uint64_t queued_before);
// No unit is claimed from here on; one claimed meanwhile is decoded all the same (taken then
// stands beyond queued, so that no claim follows it).
void stop_claims(worker_pool& p);
// Tells every worker to end; they end once they have finished their unit.
void end_workers(worker_pool& p);

// ---- The writer (parallel_writer.cpp). The writer thread writes units handed to it in order,
// each with its percentages, through io's output buffer; the calling thread leaves io.out and
// io's sink alone while the writer may use them, and watches done_writing without the lock.
// Under `writes`: handed, the units it may write; done_writing, those it has written; and,
// once a write failed, where (it then writes nothing more).

struct unit_writer {
    codec_io* io = nullptr;
    const unit* ring = nullptr;
    const stream_segment* blocks = nullptr;  // the block ring
    const uint8_t* const* block_bytes = nullptr;  // where each stored block's bytes lie
    plat::lock* wake = nullptr;              // the pool's `finished`, on which the calling thread waits
    plat::lock* writes = nullptr;
    uint64_t handed = 0, done_writing = 0;
    bool write_failed = false, quit = false, sleeps = false;
    unsigned failed_pieces = 0;
    uint64_t failed_total = 0;  // out.total and out.pos before the failed unit
    uint16_t failed_pos = 0;
};

// The writer thread's whole life, given the unit_writer.
void writer_main(void* writer);
// Whether the writer met a failed write (it then writes nothing more).
inline bool writer_failed(const unit_writer& w) { return plat::flag_is_set(&w.write_failed); }
// Lets the writer write one more unit.
void hand_to_writer(unit_writer& w);
// Counts a unit that the calling thread decoded and wrote itself, in its turn.
void count_written_by_caller(unit_writer& w);
// Tells the writer to end.
void end_writer(unit_writer& w);
// The sink for decoding the failed unit again on the one-thread path: the pieces it wrote
// before are taken again without a write (pieces_to_accept counts them down), and the next one
// fails, as the disk made it fail; no percentage is shown twice.
codec_sink failed_write_replay(unsigned* pieces_to_accept);
