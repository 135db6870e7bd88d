// Working memory of the run: the arena with its stack-order blocks, the size of the two I/O
// buffers, and the name of the temporary file.
#pragma once

#include <cstdint>

#include "platform/far_memory.h"

// One zero-filled block, handed out from its base in stack order.
struct arena_state {
    plat::far_bytes base;
    uint32_t size;  // n x 4096 bytes
    uint32_t used;  // bytes given out and not yet given back
};

extern arena_state arena;  // the stub's, for its one run
extern uint16_t io_buffer_size;  // k x 1024 bytes, the size of each of the channels' two buffers

constexpr unsigned ARENA_PAGE = 4096;
constexpr unsigned ARENA_MAX_PAGES = 63;
constexpr unsigned NEAR_RESERVE_SLACK = 20;

// Returns the next size bytes of arena a, or nullptr when they would end beyond it (the arena
// is then left as it was).
plat::far_bytes arena_alloc(arena_state& a, uint16_t size);
// Gives back the size bytes given out last.
void arena_release(arena_state& a, uint16_t size);

// The I/O buffer size in KB for an arena of n pages; below 2 means out of memory.
int io_buffer_kb_for_pages(int n);

// Start-up: take the largest arena the system gives and fix io_buffer_size from it. Ends the
// run with status 20 when memory is short.
void take_arena();

// Builds temp_path from the time of day.
void make_temp_name();
// Writes "$", n in seven digits, ".ZAF" and a NUL into out.
void format_temp_name(uint16_t n, char out[13]);
