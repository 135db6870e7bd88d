// The stored method: an entry's bytes copied unchanged from the own file.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr unsigned COPY_BUFFER_MAX = 45056;
constexpr unsigned COPY_BUFFER_MIN = 176;

// Copies count bytes in chunks, keeping running_crc, in_total and out_total.
void copy_stored(plat::handle input, plat::handle output, int32_t count);
// Writes count bytes, or ends the run with status 25 when the disk takes fewer.
void write_checked(plat::handle h, const uint8_t* buf, uint16_t count);
