// The parallel decoder's calling thread cutting the stream into units: the scan of the stage
// into a generation and the stored blocks after it, the unit put in its ring place pointing at
// the generation's codes in the stage, and the stages kept from filling up.
#include <cstring>

#include "codec/parallel_pipeline.h"

// Makes room for the next read: the reads that no unit in flight and no scan needs any more
// dropped and, when the stage is full, the reads still needed copied to the other one, once
// every unit scanned from that one is written (the run loop meanwhile writes what is decoded).
void pipeline::make_room() {
    drop_reads_before(input, word_start(written < filled ? ring[written % RING_UNITS].generation.start : scanner->pos));
    if (!stage_full(input, io) || written < filled_at_switch) return;
    switch_stage(input, word_start(scanner->pos));
    filled_at_switch = filled;
    show_stage(input, *scanner);
}

// Scans the next unit into u: ready for the ring, the stream's last (left to the one-thread
// path, at u.generation.start), or too large for the room the stage has now.
unit_scan pipeline::scan_unit(unit& u) {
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
            if (blocks_used + u.block_count - blocks_freed < BLOCK_RING && !u.one_thread) {
                unsigned place = (u.first_block + u.block_count++) % BLOCK_RING;
                blocks[place] = block;
                block_bytes[place] = input.stage + (block.data_at - input.base);
            } else {
                u.one_thread = true;
            }
        }
        // A worker loads INPUT_PADDING bytes past the generation's codes: they must be read
        // (and so never written again) unless the input is done.
        if (r == SCAN_SEGMENT && !last &&
            (input.input_done || u.generation.after.taken + INPUT_PADDING <= input.base + input.length)) {
            blocks_used += u.block_count;
            return UNIT_READY;
        }
        // Scanned again from its start, once the stage holds more, or by the one-thread path.
        s.pos = unit_start;
        s.next_kind = unit_kind;
        s.ended = unit_ended;
        u.generation.start = unit_start;
        if (last) return UNIT_LAST;
        if (!read_more(input, io)) {
            make_room();
            if (!read_more(input, io)) return UNIT_NO_ROOM;
        }
        read_half_stage(input, io);
        show_stage(input, s);
    }
}

// Puts a scanned unit in its ring place and hands it to the workers.
void pipeline::fill(unit& u) {
    const stream_segment& g = u.generation;
    uint32_t from = word_start(g.start);
    uint32_t bytes = g.after.taken - from;
    if (g.start.ran_out || bytes + INPUT_PADDING > UNIT_INPUT) u.one_thread = true;
    u.entries = nullptr;
    if (!u.one_thread) {
        u.input = input.stage + (from - input.base);
        u.input_len = bytes + INPUT_PADDING;
        u.first_bit = g.start.bits_used == 16 ? 0u : g.start.bits_used;
        u.entries = take_entry_set(tables, d);
    }
    queue_unit(pool, u, filled);
    ++filled;
}

// Whether the stream, as far as the first read-ahead shows, is mostly stored blocks (data
// that did not compress): the workers would have little to decode, and the one-thread path,
// which writes such blocks straight from its input buffer, does better on its own. Leaves the
// scan at the start.
bool pipeline::mostly_stored_at_start() {
    stream_scanner& s = *scanner;
    start_scan(s);
    s.count_output = false;
    read_half_stage(input, io);
    show_stage(input, s);
    uint64_t stored = 0;
    stream_segment segment;
    while (scan_next(s, segment) == SCAN_SEGMENT && segment.end != ENDS_STREAM)
        if (segment.kind == SEGMENT_STORED_BLOCK) stored += segment.count;
    uint32_t seen = s.pos.taken;
    start_scan(s);
    return stored * 4 > uint64_t{seen} * 3 && seen > 0;
}
