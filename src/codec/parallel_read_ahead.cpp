// The parallel decoder's read-ahead: two stages hold the entry's input read ahead of where the
// one-thread path would read it, in exactly the reads that path makes (the same requests, in
// the same order), each noted as a chunk. When the one-thread path takes over, it is handed
// those reads again through a source of their own, so that its input fields (in.total, in.crc
// and the rest) end as if it had read them itself. Everything here runs on the calling thread
// (a reader thread of its own was measured slower: docs/performance-notes.md).
#include <cstring>

#include "codec/crc16.h"
#include "codec/decoder_state.h"
#include "codec/parallel_parts.h"

namespace {

// The source the one-thread path reads through after a takeover: the reads made ahead, then
// the real source behind them.
struct replayed_reads {
    const read_ahead* from;
    unsigned next;
    codec_source real;
};

unsigned replay_read(void* owner, uint8_t* dst, unsigned count) {
    replayed_reads& r = *static_cast<replayed_reads*>(owner);
    const read_ahead& a = *r.from;
    if (r.next < a.chunk_count) {
        const chunk& c = a.chunks[r.next++];
        memcpy(dst, c.data, c.length);
        return c.length;
    }
    return read_source(r.real, dst, count);
}

}  // namespace

namespace {

uint32_t next_request(const read_ahead& r, const codec_io& io) {
    uint32_t request = io.in.size;
    if (r.read_total + request >= io.in.limit) request = io.in.limit - r.read_total;
    return request;
}

}  // namespace

bool stage_full(const read_ahead& r, const codec_io& io) { return STAGE_BYTES - r.length < next_request(r, io); }

bool read_more(read_ahead& r, const codec_io& io) {
    if (r.input_done) return false;
    uint32_t request = next_request(r, io);
    if (request == 0) {
        r.input_done = true;
        return true;
    }
    if (STAGE_BYTES - r.length < request || r.chunk_count == MAX_CHUNKS) return false;
    uint8_t* at = r.stage + r.length;
    unsigned got = read_source(io.source, at, request);
    chunk& c = r.chunks[r.chunk_count++];
    c = chunk{r.read_total, got, at, r.read_crc};
    if (got == 0) {
        r.input_done = true;
        return true;
    }
    r.read_crc = crc16_block(r.read_crc, at, got);
    c.crc_after = r.read_crc;
    r.length += got;
    r.read_total += got;
    return true;
}

void read_half_stage(read_ahead& r, const codec_io& io) {
    while (r.length < STAGE_BYTES / 2 && read_more(r, io)) {
    }
}

void drop_reads_before(read_ahead& r, uint32_t from) {
    unsigned keep = 0;
    while (keep < r.chunk_count && r.chunks[keep].at + r.chunks[keep].length < from) ++keep;
    memmove(r.chunks, r.chunks + keep, sizeof(chunk) * (r.chunk_count - keep));
    r.chunk_count -= keep;
}

void switch_stage(read_ahead& r, uint32_t from) {
    uint8_t* to = r.stage == r.stages[0] ? r.stages[1] : r.stages[0];
    uint32_t moved = 0;
    r.base = r.read_total;
    for (unsigned i = r.chunk_count; i-- > 0 && r.chunks[i].at + r.chunks[i].length >= from;) r.base = r.chunks[i].at;
    for (unsigned i = 0; i < r.chunk_count; ++i) {
        chunk& c = r.chunks[i];
        if (c.at < r.base) continue;
        memcpy(to + moved, c.data, c.length);
        c.data = to + moved;
        moved += c.length;
    }
    r.stage = to;
    r.length = moved;
}

void show_stage(const read_ahead& r, stream_scanner& s) { scan_bytes(s, r.stage, r.base, r.base + r.length, r.input_done); }

int decode_from_read_ahead(const read_ahead& r, lzw_state& d, codec_io& io, const stream_position& start) {
    codec_input& in = io.in;
    unsigned replay_from = 0;
    if (start.taken == 0) {
        in.pos = in.len = 0;
        in.total = in.prev_total = 0;
        in.crc = 0;
    } else if (start.ran_out) {
        // A lone final byte was used: every read has been made, the last one gave nothing
        // and left the buffer empty, and the reader knows the stream is over.
        replay_from = r.chunk_count;
        while (replay_from > 0 && r.chunks[replay_from - 1].length == 0) --replay_from;
        in.prev_total = replay_from > 0 ? r.chunks[replay_from - 1].at : 0;
        replay_from = r.chunk_count;
        in.pos = in.len = 0;
        in.total = r.read_total;
        in.crc = r.read_crc;
        d.reader.last_byte = -1;
    } else {
        while (r.chunks[replay_from].at + r.chunks[replay_from].length < start.taken) ++replay_from;
        const chunk& c = r.chunks[replay_from];
        memcpy(in.buf, c.data, c.length);
        in.pos = static_cast<uint16_t>(start.taken - c.at);
        in.len = static_cast<uint16_t>(c.length);
        in.prev_total = c.at;
        in.total = c.at + c.length;
        in.crc = c.crc_after;
        d.reader.last_byte = c.data[start.taken - 1 - c.at];
        ++replay_from;
    }
    d.reader.bit_buffer = start.word;
    d.reader.bits_used = start.bits_used;
    replayed_reads replay{&r, replay_from, io.source};
    io.source = codec_source{&replay, replay_read};
    int result = decode_generations(d, io);
    io.source = replay.real;
    return result;
}
