// The codec's memory, from the platform layer and the context's arena.
#include "codec/codec_memory.h"

#include "base/memory.h"
#include "platform/platform.h"

void* codec_take(decode_context& ctx, codec_memory_kind kind, size_t bytes) {
    switch (kind) {
        case MEMORY_NEAR: return plat::near_alloc(bytes);
        case MEMORY_ARENA:
            if (ctx.arena == nullptr || bytes > UINT16_MAX || !plat::memory_request_granted()) return nullptr;
            return arena_alloc(*ctx.arena, static_cast<uint16_t>(bytes));
        default: return plat::work_alloc(bytes);
    }
}

void codec_give_back(decode_context& ctx, codec_memory_kind kind, void* block, size_t bytes) {
    switch (kind) {
        case MEMORY_NEAR: plat::near_free(block); break;
        case MEMORY_ARENA: arena_release(*ctx.arena, static_cast<uint16_t>(bytes)); break;
        default: plat::work_free(block); break;
    }
}
