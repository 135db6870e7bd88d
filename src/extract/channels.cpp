// An extraction's channels.
#include "extract/channels.h"

#include "extract/session.h"

namespace {

// How far ahead of a compressed entry's writes room is set aside: asked for again whenever
// the writes come within half of it.
constexpr uint64_t ROOM_AHEAD = uint64_t{32} << 20;

// Asks only for the stretch between room.reserved and end, after clamping end to room.wanted. A
// refusal lowers wanted to reserved, so each later call for the entry is clamped to what is
// already there and returns at the second test.
void reserve_up_to(entry_channel& c, uint64_t end) {
    output_room& room = c.room;
    if (end > room.wanted) end = room.wanted;
    if (end <= room.reserved) return;
    if (!plat::reserve_space(c.output, room.reserved, end - room.reserved)) {
        room.wanted = room.reserved;  // refused: not asked again for this entry
        return;
    }
    room.reserved = end;
}

unsigned read_archive(void* owner, plat::far_bytes dst, unsigned count) {
    plat::handle archive = static_cast<entry_channel*>(owner)->archive;
#if ZAF_LARGE_WRITES
    // connect_channel offers the codec reads of up to GATHER_BYTES, so a count may be too large
    // for 16 bits; those go to read_large.
    if (count > 65535) return static_cast<unsigned>(plat::read_large(archive, dst, count));
#endif
    return plat::read(archive, dst, count);
}

// Counts the bytes stored and keeps the room set aside ahead of them.
void note_stored(entry_channel& c, size_t stored) {
    c.room.written += stored;
    // Room is renewed at half a step: with 32 MiB reserved, the write that brings written to 17
    // MiB makes 17 + 16 exceed 32, and the room is extended to 49 MiB, or to wanted if that is
    // less.
    if (c.room.in_steps && c.room.written + ROOM_AHEAD / 2 > c.room.reserved) reserve_up_to(c, c.room.written + ROOM_AHEAD);
}

void show_now(void* owner, int percent) {
    extraction_session* s = static_cast<entry_channel*>(owner)->session;
    // Without a session or a progress function the percentage is dropped.
    if (s != nullptr && s->report->progress != nullptr) s->report->progress(*s, percent);
}

#if ZAF_LARGE_WRITES
size_t write_gathered(void* owner, const uint8_t* data, size_t count) {
    entry_channel& c = *static_cast<entry_channel*>(owner);
    size_t stored = plat::write_large(c.output, data, count);
    note_stored(c, stored);
    // A short count goes back as it is: the gather compares it with what it handed over to detect
    // a failed write and to work out which pieces were stored whole.
    return stored;
}

plat::far_bytes room_in_gather(void* owner, uint16_t piece_size, uint32_t* count) {
    gathered_output& g = static_cast<entry_channel*>(owner)->gather;
    return g.buf != nullptr ? gather_room(g, piece_size, count) : nullptr;
}

// The gather's fill advances by count without a test against the buffer's end, so count must stay
// within what room_in_gather last gave.
bool commit_to_gather(void* owner, uint32_t count) { return gather_commit(static_cast<entry_channel*>(owner)->gather, count); }
#endif

// One system call per piece, or the piece gathered; a piece that lies in one place is a plain
// write.
bool write_output(void* owner, plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b) {
    entry_channel& c = *static_cast<entry_channel*>(owner);
#if ZAF_LARGE_WRITES
    if (c.gather.buf != nullptr) return gather_piece(c.gather, a, count_a, b, count_b);
#endif
    unsigned count = unsigned{count_a} + count_b;
    unsigned stored = count_b == 0 ? plat::write(c.output, a, count_a) : plat::write_two(c.output, a, count_a, b, count_b);
    note_stored(c, stored);
    return stored >= count;
}

void show_percent(void* owner, int percent) {
#if ZAF_LARGE_WRITES
    entry_channel& c = *static_cast<entry_channel*>(owner);
    // A gathered percentage waits until the pieces before it are in the file, and then reaches
    // show_now through gather.target.
    if (c.gather.buf != nullptr) return gather_percent(c.gather, percent);
#endif
    show_now(owner, percent);
}

}  // namespace

// The callbacks keep c's address as their owner, so c must stay where it is; a copy's callbacks
// would still act on the original.
void connect_channel(entry_channel& c) {
    c.io.source = codec_source{&c, read_archive};
    c.io.sink = codec_sink{&c, write_output, show_percent, {}};
#if ZAF_LARGE_WRITES
    c.io.source.whole_reads_up_to = GATHER_BYTES;
    c.io.sink.room = codec_sink::placement{&c, room_in_gather, commit_to_gather};
    c.gather.target = gather_target{&c, write_gathered, show_now};
#endif
}

void set_gather_buffer(entry_channel& c, uint8_t* block) {
#if ZAF_LARGE_WRITES
    c.gather.buf = block;
#else
    (void)c;
    (void)block;
#endif
}

bool finish_output(entry_channel& c) {
#if ZAF_LARGE_WRITES
    if (c.gather.buf != nullptr) {
        if (gather_finish(c.gather)) return !c.io.out.write_failed;
        // Only whole pieces count: with 8192-byte pieces from offset 0 and a write that stopped at
        // byte 20000, the total becomes 16384.
        c.io.out.total = c.gather.whole;
        return false;
    }
#endif
    return !c.io.out.write_failed;
}

void start_channel(entry_channel& c, plat::handle archive, uint32_t packed_size, plat::handle output) {
    start_entry(c.io, packed_size);
    c.archive = archive;
    c.output = output;
#if ZAF_LARGE_WRITES
    gather_start(c.gather);
#endif
}

void plan_room(entry_channel& c, uint64_t deliverable, bool in_steps) {
    // The fresh record also forgets a refusal met by the entry before.
    c.room = output_room{deliverable, 0, 0, in_steps};
    reserve_up_to(c, in_steps ? ROOM_AHEAD : deliverable);
}
