// The stub's channels.
#include "extract/channels.h"

#include "archive/directory.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"

namespace {

plat::handle output_file = 0;

// How far ahead of a compressed entry's writes room is set aside: asked for again whenever
// the writes come within half of it.
constexpr uint64_t ROOM_AHEAD = uint64_t{32} << 20;

// The room set aside in the output file, from its start. Used by whichever thread writes.
struct output_room {
    uint64_t wanted = 0;    // the most worth setting aside: what the entry can deliver
    uint64_t reserved = 0;  // set aside so far
    uint64_t written = 0;   // bytes the writes stored
    bool in_steps = false;
} room;

void reserve_up_to(uint64_t end) {
    if (end > room.wanted) end = room.wanted;
    if (end <= room.reserved) return;
    if (!plat::reserve_space(output_file, room.reserved, end - room.reserved)) {
        room.wanted = room.reserved;  // refused: not asked again for this entry
        return;
    }
    room.reserved = end;
}

unsigned read_archive(plat::far_bytes dst, unsigned count) { return plat::read(archive_handle, dst, count); }

// One system call per piece; a piece that lies in one place is a plain write.
bool write_output(plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b) {
    unsigned count = unsigned{count_a} + count_b;
    unsigned stored = count_b == 0 ? plat::write(output_file, a, count_a)
                                   : plat::write_two(output_file, a, count_a, b, count_b);
    room.written += stored;
    if (room.in_steps && room.written + ROOM_AHEAD / 2 > room.reserved) reserve_up_to(room.written + ROOM_AHEAD);
    return stored >= count;
}

void show_percent(int percent) { say(progress_stream, msg::PROGRESS, percent); }

codec_io make_channel() {
    codec_io io;
    io.read = read_archive;
    io.write = write_output;
    io.show_progress = show_percent;
    return io;
}

}  // namespace

codec_io channel = make_channel();

void take_arena_and_buffers() {
    take_arena();
    channel.in.buf = arena_alloc(io_buffer_size);
    if (channel.in.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.out.buf = arena_alloc(io_buffer_size);
    if (channel.out.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.in.size = io_buffer_size;
    channel.out.size = io_buffer_size;
}

void start_channels(uint32_t packed_size, plat::handle output) {
    start_entry(channel, packed_size);
    output_file = output;
}

void plan_output_room(uint64_t deliverable, bool in_steps) {
    room = output_room{deliverable, 0, 0, in_steps};
    reserve_up_to(in_steps ? ROOM_AHEAD : deliverable);
}

void end_run_disk_full() {
    say(err_stream, msg::DISK_FULL, static_cast<char>('A' + plat::drive_of(output_file)));
    cleanup_exit(STATUS_DISK_FULL);
}
