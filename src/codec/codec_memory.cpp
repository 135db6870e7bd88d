// The codec's memory, from the platform layer and the context's arena.
#include "codec/codec_memory.h"

#include "base/memory.h"
#include "platform/platform.h"

// Picks the allocator by kind, so a block must be given back with the kind it was taken with.
void* codec_take(decode_context&, codec_memory_kind kind, size_t bytes) {
    return kind == MEMORY_NEAR ? plat::near_alloc(bytes) : plat::work_alloc(bytes);
}

void codec_give_back(decode_context&, codec_memory_kind kind, void* block, size_t bytes) {
    if (kind == MEMORY_NEAR)
        plat::near_free(block);
    else
        plat::work_free(block, bytes);
}

plat::far_bytes codec_take_arena(decode_context& ctx, uint16_t bytes) {
    // A refusal returns before arena_alloc, so the arena is untouched.
    if (ctx.arena == nullptr || !plat::memory_request_granted()) return nullptr;
    return arena_alloc(*ctx.arena, bytes);
}

// Needs a non-null ctx.arena, which a successful take implies.
void codec_give_back_arena(decode_context& ctx, uint16_t bytes) { arena_release(*ctx.arena, bytes); }
