// The codec's one way to take memory. Every block goes through here, so that the platform's
// test seams (a refused k-th request, the caps on a block's size) reach each of them. The kinds
// are those of the memory plan and stay apart, as a system with a near heap and far memory
// needs them apart:
//   MEMORY_NEAR   a block of the near heap: the prefix table, the copy buffer;
//   the arena     the next block of the context's arena, given back in stack order, far memory
//                 on DOS: the suffix table, the decode stack, the channels' I/O buffers;
//   MEMORY_WORK   working memory beyond the plan, where only the host systems have it: the
//                 parallel decoder's blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decode_context.h"
#include "platform/far_memory.h"

enum codec_memory_kind : uint8_t { MEMORY_NEAR, MEMORY_WORK };

// A block of `bytes` of the near heap or of working memory, or nullptr when it cannot be had.
void* codec_take(decode_context& ctx, codec_memory_kind kind, size_t bytes);
void codec_give_back(decode_context& ctx, codec_memory_kind kind, void* block, size_t bytes);

// The next `bytes` of the context's arena, or nullptr when they would end beyond it (the arena
// is then left as it was). Given back by size, the last one taken first.
plat::far_bytes codec_take_arena(decode_context& ctx, uint16_t bytes);
void codec_give_back_arena(decode_context& ctx, uint16_t bytes);
