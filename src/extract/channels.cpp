// The stub's channels.
#include "extract/channels.h"

#include "archive/directory.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/codec_memory.h"
#include "codec/fast_loop.h"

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

unsigned read_archive(void* owner, uint8_t* dst, unsigned count) {
    return plat::read(static_cast<entry_channel*>(owner)->archive, dst, count);
}

// One system call per piece; a piece that lies in one place is a plain write.
bool write_output(void* owner, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    entry_channel& c = *static_cast<entry_channel*>(owner);
    unsigned count = unsigned{count_a} + count_b;
    unsigned stored = count_b == 0 ? plat::write(c.output, a, count_a) : plat::write_two(c.output, a, count_a, b, count_b);
    c.room.written += stored;
    if (c.room.in_steps && c.room.written + ROOM_AHEAD / 2 > c.room.reserved) reserve_up_to(c, c.room.written + ROOM_AHEAD);
    return stored >= count;
}

void show_percent(void*, int percent) { say(progress_stream, msg::PROGRESS, percent); }

// The stub's one-thread workspace, for its one run.
fast_workspace stub_work;

entry_channel make_stub_channel() {
    entry_channel c;
    c.io.source = codec_source{&channel, read_archive};
    c.io.sink = codec_sink{&channel, write_output, show_percent};
    c.decoder.work = &stub_work;
    c.decoder.arena = &arena;
    return c;
}

}  // namespace

entry_channel channel = make_stub_channel();

void take_arena_and_buffers() {
    take_arena();
    channel.io.in.buf = static_cast<uint8_t*>(codec_take(channel.decoder, MEMORY_ARENA, io_buffer_size));
    if (channel.io.in.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.io.out.buf = static_cast<uint8_t*>(codec_take(channel.decoder, MEMORY_ARENA, io_buffer_size));
    if (channel.io.out.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.io.in.size = io_buffer_size;
    channel.io.out.size = io_buffer_size;
}

void start_channels(uint32_t packed_size, plat::handle output) {
    start_entry(channel.io, packed_size);
    channel.archive = archive_handle;
    channel.output = output;
}

void plan_output_room(uint64_t deliverable, bool in_steps) {
    channel.room = output_room{deliverable, 0, 0, in_steps};
    reserve_up_to(channel, in_steps ? ROOM_AHEAD : deliverable);
}

void end_run_disk_full() {
    say(err_stream, msg::DISK_FULL, static_cast<char>('A' + plat::drive_of(channel.output)));
    cleanup_exit(STATUS_DISK_FULL);
}
