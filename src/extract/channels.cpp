// An extraction's channels.
#include "extract/channels.h"

#include "extract/session.h"

namespace {

// How far ahead of a compressed entry's writes room is set aside: asked for again whenever
// the writes come within half of it.
constexpr uint64_t ROOM_AHEAD = uint64_t{32} << 20;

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
    return plat::read(static_cast<entry_channel*>(owner)->archive, dst, count);
}

// One system call per piece; a piece that lies in one place is a plain write.
bool write_output(void* owner, plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b) {
    entry_channel& c = *static_cast<entry_channel*>(owner);
    unsigned count = unsigned{count_a} + count_b;
    unsigned stored = count_b == 0 ? plat::write(c.output, a, count_a) : plat::write_two(c.output, a, count_a, b, count_b);
    c.room.written += stored;
    if (c.room.in_steps && c.room.written + ROOM_AHEAD / 2 > c.room.reserved) reserve_up_to(c, c.room.written + ROOM_AHEAD);
    return stored >= count;
}

void show_percent(void* owner, int percent) {
    extraction_session* s = static_cast<entry_channel*>(owner)->session;
    if (s != nullptr && s->report->progress != nullptr) s->report->progress(*s, percent);
}

}  // namespace

void connect_channel(entry_channel& c) {
    c.io.source = codec_source{&c, read_archive};
    c.io.sink = codec_sink{&c, write_output, show_percent};
}

void start_channel(entry_channel& c, plat::handle archive, uint32_t packed_size, plat::handle output) {
    start_entry(c.io, packed_size);
    c.archive = archive;
    c.output = output;
}

void plan_room(entry_channel& c, uint64_t deliverable, bool in_steps) {
    c.room = output_room{deliverable, 0, 0, in_steps};
    reserve_up_to(c, in_steps ? ROOM_AHEAD : deliverable);
}
