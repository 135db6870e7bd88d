// Everything one decode needs beyond its buffers and tables, in a record its caller owns, so
// that two decodes in one process (a library user's, the tool's threads, a test's) share
// nothing: the one-thread fast loop's workspace, the arena its tables come from, and the
// parallel decoder's choices and count.
// The stub keeps one for its whole run.
#pragma once

#include <cstdint>

struct arena_state;
struct fast_workspace;

// Entries of fewer packed bytes take the one-thread path, where threads cannot pay.
constexpr uint32_t PARALLEL_MIN_PACKED = 1u << 20;

struct decode_context {
    // The one-thread fast loop's window and string places (about 645 KiB). Needed by every
    // decode that is not plain_only; the caller provides it and keeps it as long as the
    // context.
    fast_workspace* work = nullptr;
    // The arena the suffix table and the decode stack are taken from, in stack order; one
    // decode at a time uses it (see codec_memory.h).
    arena_state* arena = nullptr;
    // How many threads decode an entry: 1 is the one-thread path; 0 until chosen (see
    // decode_threads).
    unsigned threads = 0;
    // Entries of fewer packed bytes take the one-thread path; the tests lower it.
    uint32_t parallel_min_packed = PARALLEL_MIN_PACKED;
    // Generations written from the threads' buffers through this context: for the tests,
    // which make sure the parallel path was taken.
    uint64_t generations_written = 0;
};
