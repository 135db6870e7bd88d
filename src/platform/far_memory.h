// Memory outside the program's data segment, and how the program reaches it.
//
// On the host systems memory is flat: a far block is an ordinary pointer, and every function
// here is the plain pointer operation, so that code written against this header compiles to
// exactly the code it would be without it. On MS-DOS in real mode the program's data, stack
// and near heap share one segment of 64 KiB, which the compiled code addresses by 16-bit
// offsets through DS; the arena (with the I/O buffers and the decoder's byte tables) and the
// directory table lie outside it, in blocks that DOS gives, and are reached by segment and
// offset (far_memory_dos.h).
//
//   far_bytes, far_cbytes   a pointer into a far block (uint8_t* and const uint8_t* here)
//   far_block_at            size bytes at an offset into a block larger than 64 KiB
//   copy_to_far, copy_from_far   bytes between a far block and near memory
//   near_view               a far record read in place here, through a near copy on DOS
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if ZAF_DOS
#include "platform/far_memory_dos.h"
#else
namespace plat {

using far_bytes = uint8_t*;
using far_cbytes = const uint8_t*;

inline far_bytes far_block_at(far_bytes huge, uint32_t offset, uint16_t) { return huge + offset; }
inline void copy_to_far(far_bytes dst, const void* src, size_t count) { memcpy(dst, src, count); }
inline void copy_from_far(void* dst, far_cbytes src, size_t count) { memcpy(dst, src, count); }
// The count bytes at src, readable through a near pointer: src itself here; a copy in room
// (count bytes) where far memory is not near.
inline const uint8_t* near_view(far_cbytes src, uint8_t*, size_t) { return src; }

}  // namespace plat
#endif
