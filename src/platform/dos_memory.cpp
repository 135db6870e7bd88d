// Memory on MS-DOS: the near heap inside the data segment, between the zero-filled data and
// the stack (the linker script fixes both ends and checks that it holds what the program
// needs), and far blocks of paragraphs from DOS (function 48h), outside the data segment.
//
// The near heap is a list of blocks in address order, each with a header of its size and
// whether it is taken; a request takes the first free block that holds it, and a block given
// back merges with free neighbours. The program takes at most three blocks at once.
#include "platform/dos_calls.h"
#include "platform/platform.h"

extern "C" {
extern uint8_t __heap_start[];
extern uint8_t __heap_end[];
}

namespace plat {

namespace {

struct block_header {
    uint32_t size;  // the whole block, this header included, a multiple of 4
    uint32_t taken;
};
constexpr uint32_t HEADER = sizeof(block_header);

bool heap_ready = false;

block_header* first_block() { return reinterpret_cast<block_header*>(__heap_start); }
uint8_t* heap_end() { return __heap_end; }

block_header* next_block(block_header* b) {
    return reinterpret_cast<block_header*>(reinterpret_cast<uint8_t*>(b) + b->size);
}

void prepare_heap() {
    if (heap_ready) return;
    block_header* b = first_block();
    b->size = static_cast<uint32_t>(heap_end() - __heap_start) & ~3u;
    b->taken = 0;
    heap_ready = true;
}

// Merges every run of free blocks into one.
void merge_free() {
    for (block_header* b = first_block(); reinterpret_cast<uint8_t*>(b) < heap_end(); b = next_block(b)) {
        if (b->taken) continue;
        for (block_header* n = next_block(b); reinterpret_cast<uint8_t*>(n) < heap_end() && !n->taken; n = next_block(b))
            b->size += n->size;
    }
}

uint16_t paragraphs_for(size_t size) { return static_cast<uint16_t>((size + 15) / 16); }

// A block of DOS memory, or 0 when DOS has none that large.
uint16_t dos_block(size_t size) {
    if (size == 0 || size > 0xFFFF0u) return 0;
    dos::registers r;
    r.ax = 0x4800;
    r.bx = paragraphs_for(size);
    r = dos::call(r);
    return r.carry() ? 0 : r.ax;
}

// Zero-fills paragraphs from segment on, 64 KiB less a paragraph at a time.
void zero_paragraphs(uint16_t segment, uint32_t paragraphs) {
    while (paragraphs > 0) {
        uint32_t now = paragraphs > 0xFFF ? 0xFFF : paragraphs;
        __asm__ volatile(
            "pushw %%es\n\t"
            "movw %w2, %%es\n\t"
            "xorl %%edi, %%edi\n\t"
            "xorb %%al, %%al\n\t"
            "rep stosb\n\t"
            "popw %%es"
            : "=c"(now)
            : "0"(now * 16), "r"(segment)
            : "edi", "eax", "memory");
        segment = static_cast<uint16_t>(segment + 0xFFF);
        paragraphs -= paragraphs > 0xFFF ? 0xFFF : paragraphs;
    }
}

}  // namespace

size_t near_available() {
    prepare_heap();
    merge_free();
    size_t largest = 0;
    for (block_header* b = first_block(); reinterpret_cast<uint8_t*>(b) < heap_end(); b = next_block(b))
        if (!b->taken && b->size - HEADER > largest) largest = b->size - HEADER;
    return largest;
}

void* near_alloc(size_t size) {
    prepare_heap();
    if (size == 0 || size > 0xFFF0) return nullptr;
    uint32_t need = (static_cast<uint32_t>(size) + HEADER + 3) & ~3u;
    for (block_header* b = first_block(); reinterpret_cast<uint8_t*>(b) < heap_end(); b = next_block(b)) {
        if (b->taken || b->size < need) continue;
        if (b->size - need >= HEADER + 4) {
            block_header* rest = reinterpret_cast<block_header*>(reinterpret_cast<uint8_t*>(b) + need);
            rest->size = b->size - need;
            rest->taken = 0;
            b->size = need;
        }
        b->taken = 1;
        return b + 1;
    }
    return nullptr;
}

void near_free(void* block) {
    if (block == nullptr) return;
    static_cast<block_header*>(block)[-1].taken = 0;
    merge_free();
}

far_bytes far_alloc(size_t size) {
    uint16_t segment = dos_block(size);
    if (segment == 0) return nullptr;
    return far_bytes::block(segment, 0, static_cast<uint32_t>(size));
}

far_bytes huge_alloc_zeroed(size_t size) {
    uint16_t segment = dos_block(size);
    if (segment == 0) return nullptr;
    zero_paragraphs(segment, paragraphs_for(size));
    return far_bytes::block(segment, 0, static_cast<uint32_t>(size));
}

// The work that only the host systems do (the decoder on several threads) never runs here.
void* work_alloc(size_t) { return nullptr; }

// No test seam refuses a request here.
bool memory_request_granted() { return true; }
void work_free(void*, size_t) {}

}  // namespace plat
