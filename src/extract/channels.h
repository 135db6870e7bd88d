// The buffered input channel (an entry's stored bytes from the own file) and output channel
// (decoded bytes to the temporary file). One instance each; the decoder reads and advances
// the fields directly on its fast paths, keeping the invariants noted here.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// input_channel. Invariants: in_pos <= in_len <= io_buffer_size; in_total <= in_limit.
extern uint8_t* in_buf;
extern uint16_t in_pos;          // next byte of in_buf to hand out
extern uint16_t in_len;          // bytes the last read put into in_buf
extern uint32_t in_limit;        // the entry's packed_size
extern uint32_t in_total;        // the entry's bytes read so far, handed out or not
extern uint32_t in_prev_total;   // in_total before the current buffer was read

// output_channel. Invariant: out_pos < io_buffer_size (a full buffer is written at once).
extern uint8_t* out_buf;
extern uint16_t out_pos;         // bytes waiting in out_buf
extern uint64_t out_total;       // the entry's bytes handed to the system so far
extern plat::handle out_handle;  // the temporary file
// The most bytes the entry may produce: once a write carries out_total past it, the decoder
// stops, so that a damaged stream cannot fill the disk. No limit unless one is set.
extern uint64_t out_limit;
inline bool output_over_limit() { return out_total > out_limit; }

// The entry's next stored byte 0..255, or -1 when there are no more.
int16_t get_byte();
// Stores the low 8 bits of value; writes the buffer the moment it becomes full.
void put_byte(int value);
// Writes the bytes waiting in out_buf; no system call when there are none.
void flush_output();
// Writes count bytes, or ends the run with status 25 when the disk takes fewer.
void write_block(plat::handle h, const uint8_t* buf, uint16_t count);
// The same for one piece whose bytes lie in two places: count_a at a, then count_b at b.
void write_block_two(plat::handle h, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b);

// Start-up: takes the arena and carves in_buf and out_buf from it. Ends the run with status
// 20 when memory is short.
void take_arena_and_buffers();

// Reads the next buffer of the entry; the slow half of get_byte. Returns false at the end.
bool refill_input();
