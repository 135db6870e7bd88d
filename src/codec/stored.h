// The stored method: an entry's bytes copied unchanged.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "codec/decode_context.h"

constexpr unsigned COPY_BUFFER_MAX = 45056;
constexpr unsigned COPY_BUFFER_MIN = 176;

// Results of copy_stored.
enum : int16_t {
    STORED_OK = 0,             // the bytes were copied (the last chunk may have been short)
    STORED_ENDED_EARLY = 1,    // a read gave nothing before count bytes were asked for
    STORED_NO_MEMORY = -2,     // not even the smallest copy buffer; nothing was read or written
    STORED_WRITE_FAILED = -3,  // a write stored fewer bytes than its chunk; none followed it
};

// Copies count bytes through io's source and sink in chunks of a copy buffer of its own, taken
// near through ctx (io's buffers are not used), keeping in.crc (set to 0 first), in.total and
// out.total. An archive that ends early is the caller's to report: STORED_ENDED_EARLY, with
// what was read before it written.
int16_t copy_stored(decode_context& ctx, codec_io& io, int32_t count);
