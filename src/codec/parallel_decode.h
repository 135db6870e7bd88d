// The decoder on several threads: clean generations decoded side by side, their output
// written in order by the calling thread in exactly the pieces, at exactly the points and with
// exactly the progress of the one-thread path; a generation that is not clean, or that is too
// large for a thread's window, or whose output would pass the output limit, is decoded in its
// turn by the one-thread path, on tables left as it would have left them, and so is the
// stream's last generation. Only the input is read ahead of where the one-thread path would
// read it, in the same reads.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "codec/decode_context.h"

struct lzw_state;

// The most threads the decoder takes, and its extra memory beyond the one-thread path's.
constexpr unsigned MAX_DECODE_THREADS = 8;
// The most it takes unless told otherwise: the writer and the calling thread bound a whole
// run, and more workers only contend with them for the processors and the memory (whole
// runs of 32 MiB of binary: 4 threads 13.2-13.8 ms, 6 threads 13.4-14.0, 8 threads 17.3-17.5;
// see docs/performance-notes.md).
constexpr unsigned DEFAULT_DECODE_THREADS = 4;
constexpr uint32_t PARALLEL_MEMORY_BYTES = 16u << 20;

// How many threads decode an entry through ctx: 1 is the one-thread path; n from 2 to
// MAX_DECODE_THREADS starts n workers that decode while the calling thread scans and writes; 0
// asks for as many as the processors the process may use, at most MAX_DECODE_THREADS. Changes
// no output. Unless it is set, the number is ZAF_THREADS when that is a number (for the
// benchmarks and the tests of whole runs), else the processors the process may use, at most
// DEFAULT_DECODE_THREADS; it is chosen at the context's first decode.
void set_decode_threads(decode_context& ctx, unsigned n);
unsigned decode_threads(decode_context& ctx);

// Whether an entry about to be decoded through io takes the parallel path.
bool parallel_wanted(decode_context& ctx, const codec_io& io);

// Decodes the entry from its start, the tables taken and the reader reset, as
// decode_generations does, with the same result and the same state left behind. Falls back to
// decode_generations when threads or memory cannot be had.
int decode_parallel(decode_context& ctx, lzw_state& d, codec_io& io);
