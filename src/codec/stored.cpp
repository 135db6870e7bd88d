// The stored method.
#include "codec/stored.h"

#include "base/messages.h"
#include "base/report.h"
#include "codec/crc16.h"
#include "platform/platform.h"

// Copies an entry through one heap buffer, folding each chunk into the CRC before writing it. Both
// an early end and a failed write leave by break, so the buffer is freed on either way out. A
// count of zero or less copies nothing and returns STORED_OK.
int16_t copy_stored(codec_io& io, int32_t count) {
    io.in.crc = 0;
    unsigned size = COPY_BUFFER_MAX;
    uint8_t* buffer;
    // Halves the request after each failure, 45056, 22528 and so on down to 176, the one size
    // below 256.
    while ((buffer = static_cast<uint8_t*>(plat::near_alloc(size))) == nullptr) {
        if (size < 256) return STORED_NO_MEMORY;
        size /= 2;
    }
    int16_t result = STORED_OK;
    int64_t copied = 0;  // wide, so that the last pass cannot wrap around
    while (copied < count) {
        int64_t missing = count - copied;
        unsigned request = missing < size ? static_cast<unsigned>(missing) : size;
        unsigned got = io.read(buffer, request);
        if (got == 0) {
            say(out_stream, "%s", msg::UNEXPECTED_EOF_WARN);
            warning_total += WARN_UNEXPECTED_EOF;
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
    plat::near_free(buffer);
    return result;
}
