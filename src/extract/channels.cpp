// The input and output channels.
#include "extract/channels.h"

#include "archive/directory.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/crc16.h"

uint8_t* in_buf = nullptr;
uint16_t in_pos = 0;
uint16_t in_len = 0;
uint32_t in_limit = 0;
uint32_t in_total = 0;
uint32_t in_prev_total = 0;

uint8_t* out_buf = nullptr;
uint16_t out_pos = 0;
uint64_t out_total = 0;
plat::handle out_handle = 0;
uint64_t out_limit = UINT64_MAX;

void take_arena_and_buffers() {
    take_arena();
    in_buf = arena_alloc(io_buffer_size);
    if (in_buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    out_buf = arena_alloc(io_buffer_size);
    if (out_buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
}

bool refill_input() {
    uint32_t request = io_buffer_size;
    if (in_total + request >= in_limit) request = in_limit - in_total;
    in_pos = 0;
    in_len = 0;
    if (request == 0) return false;
    in_len = static_cast<uint16_t>(plat::read(archive_handle, in_buf, request));
    if (in_len == 0) return false;
    in_prev_total = in_total;
    in_total += in_len;
    running_crc = crc16_block(running_crc, in_buf, in_len);
    return true;
}

int16_t get_byte() {
    if (in_pos < in_len) return in_buf[in_pos++];
    if (!refill_input()) return -1;
    in_pos = 1;
    return in_buf[0];
}

void put_byte(int value) {
    out_buf[out_pos++] = static_cast<uint8_t>(value);
    if (out_pos == io_buffer_size) {
        write_block(out_handle, out_buf, io_buffer_size);
        out_total += io_buffer_size;
        out_pos = 0;
    }
}

void flush_output() {
    write_block(out_handle, out_buf, out_pos);
    out_total += out_pos;
    out_pos = 0;
}

namespace {

// A write that stored fewer bytes than asked: the disk is full, and the run ends.
[[noreturn]] void disk_full(plat::handle h) {
    say(err_stream, msg::DISK_FULL, static_cast<char>('A' + plat::drive_of(h)));
    cleanup_exit(STATUS_DISK_FULL);
}

}  // namespace

void write_block(plat::handle h, const uint8_t* buf, uint16_t count) {
    if (count == 0) return;
    if (plat::write(h, buf, count) < count) disk_full(h);
}

void write_block_two(plat::handle h, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    unsigned count = unsigned{count_a} + count_b;
    if (count == 0) return;
    if (plat::write_two(h, a, count_a, b, count_b) < count) disk_full(h);
}
