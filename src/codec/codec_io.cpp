// The buffer rules of the codec's input and output.
#include "codec/codec_io.h"

#include "codec/crc16.h"

// Carries an entry's bytes between the buffers and the owner's callbacks: start_entry clears the
// counts but not in.crc, refills advance total until the limit or an empty read, and one failed
// write blocks later ones until the next start_entry.
void start_entry(codec_io& io, uint32_t packed_size) {
    io.in.pos = 0;
    io.in.len = 0;
    io.in.limit = packed_size;
    io.in.total = 0;
    io.in.prev_total = 0;
    io.out.pos = 0;
    io.out.total = 0;
    io.out.limit = UINT64_MAX;
    io.out.write_failed = false;
}

bool refill_input(codec_io& io) {
    codec_input& in = io.in;
    uint32_t request = in.size;
    // With limit 1000, total 900 and size 512, 1412 passes the limit, so request becomes 100.
    if (in.total + request >= in.limit) request = in.limit - in.total;
    in.pos = 0;
    in.len = 0;
    if (request == 0) return false;
    in.len = static_cast<uint16_t>(read_source(io.source, in.buf, request));
    if (in.len == 0) return false;
    in.prev_total = in.total;
    in.total += in.len;
    in.crc = crc16_block(in.crc, in.buf, in.len);
    return true;
}

bool write_piece(codec_io& io, plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b) {
    if (io.out.write_failed) return false;
    unsigned count = unsigned{count_a} + count_b;
    if (count == 0) return true;
    if (!io.sink.write(io.sink.owner, a, count_a, b, count_b)) {
        io.out.write_failed = true;
        return false;
    }
    io.out.total += count;
    return true;
}

bool flush_output(codec_io& io) {
    // The result can be ignored because write_failed records it; pos is cleared even then,
    // dropping the bytes.
    write_piece(io, io.out.buf, io.out.pos, nullptr, 0);
    io.out.pos = 0;
    return !io.out.write_failed;
}
