// The memory plan of start-up and the arena's stack-order blocks.
#include "base/memory.h"

#include "base/messages.h"
#include "base/report.h"
#include "platform/platform.h"

// Hands out working memory from one zero-filled block. take_arena must run first: it obtains the
// block and derives io_buffer_size from its page count; arena_alloc and arena_release then only
// move arena.used. The temporary file's name is also built here, from the clock.
arena_state arena = {nullptr, 0, 0};
uint16_t io_buffer_size = 0;

plat::far_bytes arena_alloc(arena_state& a, uint16_t size) {
    uint32_t end = a.used + size;
    if (end > a.size) return nullptr;
    plat::far_bytes block = plat::far_block_at(a.base, a.used, size);
    a.used = end;
    return block;
}

void arena_release(arena_state& a, uint16_t size) { a.used -= size; }

int io_buffer_kb_for_pages(int n) {
    int k = (4 * n - 45) / 2;  // truncated toward zero, as C++ division is
    // 13 pages give 3 KB, 12 give 1, which take_arena refuses. The cap keeps k * 1024 within
    // io_buffer_size's 16 bits: 64 would wrap to 0.
    return k > 63 ? 63 : k;
}

void take_arena() {
    int n = ARENA_MAX_PAGES;
    for (; n >= 2; --n) {
        arena.base = plat::huge_alloc_zeroed(static_cast<size_t>(n) * ARENA_PAGE);
        if (arena.base != nullptr) break;
    }
    if (arena.base == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    arena.size = static_cast<uint32_t>(n) * ARENA_PAGE;
    arena.used = 0;
    int k = io_buffer_kb_for_pages(n);
    if (k < 2) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    io_buffer_size = static_cast<uint16_t>(k * 1024);
}

void format_temp_name(uint16_t n, char out[13]) {
    out[0] = '$';
    unsigned value = n;
    for (int i = 7; i >= 1; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out[8] = '.';
    out[9] = 'Z';
    out[10] = 'A';
    out[11] = 'F';
    out[12] = '\0';
}

void make_temp_name() {
    unsigned seconds, hundredths;
    plat::time_of_day(&seconds, &hundredths);
    // 59 seconds and 99 hundredths give 15203, hence $0015203.ZAF.
    format_temp_name(static_cast<uint16_t>(seconds * 256 + hundredths), temp_path);
}
