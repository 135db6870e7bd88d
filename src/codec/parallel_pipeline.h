// The parallel decoder's pipeline, which joins its parts (parallel_parts.h): the calling
// thread's own state for one entry. Everything here is owned by the calling thread but the
// parts' shared fields, whose owners parallel_parts.h names.
#pragma once

#include "codec/decode_context.h"
#include "codec/decoder_state.h"
#include "codec/parallel_decode.h"
#include "codec/parallel_parts.h"

enum unit_scan { UNIT_READY, UNIT_LAST, UNIT_NO_ROOM };

struct pipeline {
    pipeline(decode_context& context, lzw_state& state, codec_io& channel) : ctx(context), d(state), io(channel) {}
    decode_context& ctx;
    lzw_state& d;
    codec_io& io;
    // The counts that the workers, the writer and the calling thread each write (the pool's
    // and the writer's) lie far apart, the ring between them (see docs/performance-notes.md).
    worker_pool pool;
    read_ahead input;
    table_folding tables;
    stream_scanner* scanner = nullptr;
    stream_segment* blocks = nullptr;  // the block ring: the stored blocks of the units in flight
    const uint8_t* block_bytes[BLOCK_RING] = {};  // where their bytes lie
    unit ring[RING_UNITS] = {};
    worker_seat seats[MAX_DECODE_THREADS] = {};
    uint64_t written = 0;  // units written: the oldest in flight is ring[written % RING_UNITS]
    uint64_t filled = 0;   // units put in the ring
    uint64_t blocks_used = 0, blocks_freed = 0;
    uint64_t filled_at_switch = 0;  // units filled when the reads last went to the other stage
    uint64_t planned = 0;  // bytes that the units handed to the writer so far bring the output to
    unit_writer writer;

    // Scanning the stream into units (parallel_scan_units.cpp).
    unit_scan scan_unit(unit& u);
    void fill(unit& u);
    void make_room();
    bool mostly_stored_at_start();

    // The run (parallel_decode.cpp).
    int run();
    int pass_on(unit& u);
    void reclaim();
    bool drain();
    void wait_for_progress();
    int replay_failed_write();
    int finish_from(const stream_position& start);
};
