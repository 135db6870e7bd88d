// The stored method.
#include "codec/stored.h"

#include "codec/crc16.h"
#include "codec/codec_memory.h"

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
