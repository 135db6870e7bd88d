// The stored method.
#include "codec/stored.h"

#include "codec/crc16.h"
#include "codec/codec_memory.h"

#if ZAF_LARGE_WRITES
namespace {

// The copy straight into the sink's room, in reads as large as the room and the source allow.
// The copy buffer's chunks are the pieces the sink is told of, and they decide the outcome as
// the chunk by chunk loop below would: the source gives fewer bytes than asked only where the
// data end, at `end`; that loop would then have met a read that gave nothing, and warned, when
// `end` lies at or before the start of its last request.
// The sink has no room to offer: the chunk by chunk loop copies the entry instead. Nothing
// has been read then: a sink that had room once keeps it until a write fails, which ends the
// copy first.
constexpr int16_t STORED_NO_ROOM = 2;

int16_t copy_into_room(codec_io& io, int32_t count, uint16_t chunk) {
    uint32_t copied = 0;
    uint32_t wanted = count > 0 ? static_cast<uint32_t>(count) : 0;
    while (copied < wanted) {
        uint32_t room;
        plat::far_bytes at = io.sink.room.take(io.sink.room.owner, chunk, &room);
        if (at == nullptr) return STORED_NO_ROOM;
        uint32_t request = wanted - copied;
        if (request > room) request = room;
        if (request > io.source.whole_reads_up_to) request = io.source.whole_reads_up_to;
        unsigned got = read_source(io.source, at, request);
        io.in.crc = crc16_block(io.in.crc, at, got);
        io.in.total += got;
        if (got > 0 && !io.sink.room.commit(io.sink.room.owner, got)) {
            io.out.write_failed = true;
            return STORED_WRITE_FAILED;
        }
        io.out.total += got;
        copied += got;
        if (got < request) {
            uint32_t last_request = (wanted - 1) / chunk * chunk;
            return copied <= last_request ? STORED_ENDED_EARLY : STORED_OK;
        }
    }
    return STORED_OK;
}

}  // namespace
#endif

int16_t copy_stored(decode_context& ctx, codec_io& io, int32_t count) {
    io.in.crc = 0;
    unsigned size = COPY_BUFFER_MAX;
    uint8_t* buffer;
    while ((buffer = static_cast<uint8_t*>(codec_take(ctx, MEMORY_NEAR, size))) == nullptr) {
        if (size < 256) return STORED_NO_MEMORY;
        size /= 2;
    }
    int16_t result = STORED_OK;
    int64_t copied = 0;  // wide, so that the last pass cannot wrap around
#if ZAF_LARGE_WRITES
    if (io.sink.room.take != nullptr && io.source.whole_reads_up_to != 0) {
        result = copy_into_room(io, count, static_cast<uint16_t>(size));
        if (result == STORED_NO_ROOM)
            result = STORED_OK;
        else
            copied = count;  // the loop below has nothing more to do
    }
#endif
    while (copied < count) {
        int64_t missing = count - copied;
        unsigned request = missing < size ? static_cast<unsigned>(missing) : size;
        unsigned got = read_source(io.source, buffer, request);
        if (got == 0) {
            result = STORED_ENDED_EARLY;
            break;
        }
        io.in.crc = crc16_block(io.in.crc, buffer, got);
        io.in.total += got;
        if (!write_piece(io, buffer, static_cast<uint16_t>(got), nullptr, 0)) {
            result = STORED_WRITE_FAILED;
            break;
        }
        copied += size;
    }
    codec_give_back(ctx, MEMORY_NEAR, buffer, size);
    return result;
}
