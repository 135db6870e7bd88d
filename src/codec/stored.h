// The stored method: an entry's bytes copied unchanged.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"

constexpr unsigned COPY_BUFFER_MAX = 45056;
constexpr unsigned COPY_BUFFER_MIN = 176;

// Results of copy_stored.
enum : int16_t {
    STORED_OK = 0,             // the bytes were copied, or the archive ended early (warned)
    STORED_NO_MEMORY = -2,     // not even the smallest copy buffer; nothing was read or written
    STORED_WRITE_FAILED = -3,  // a write stored fewer bytes than its chunk; none followed it
};

// Copies count bytes through io.read and io.write in chunks of a copy buffer of its own (io's
// buffers are not used), keeping in.crc (set to 0 first), in.total and out.total. An archive
// that ends early is warned about on out_stream and counted in warning_total.
int16_t copy_stored(codec_io& io, int32_t count);
