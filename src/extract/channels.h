// An extraction's channels: the codec's input and output (codec_io) over the self-extracting
// file, whose current entry's stored bytes are read, and the file that takes the decoded bytes
// (the temporary file, or the tool's null device), with the decoder's context.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "codec/decode_context.h"
#include "platform/platform.h"
#if ZAF_LARGE_WRITES
#include "extract/gathered_output.h"
#endif

struct extraction_session;

// The room set aside in the output file, from its start. Used by whichever thread writes.
struct output_room {
    uint64_t wanted = 0;    // the most worth setting aside: what the entry can deliver
    uint64_t reserved = 0;  // set aside so far
    uint64_t written = 0;   // bytes the writes stored
    bool in_steps = false;
};

// The source reads `archive`, the sink writes `output` and tells the session's report the
// percentage; both have this record as their owner (see connect_channel).
struct entry_channel {
    codec_io io;
    decode_context decoder;
    plat::handle archive = -1;  // the self-extracting file, at the entry's first stored byte
    plat::handle output = 0;    // the file the decoded bytes go to
    output_room room;
    extraction_session* session = nullptr;  // whose report shows the percentages
#if ZAF_LARGE_WRITES
    // The output gathered into writes of 1 MiB, when its buffer is given (see
    // gathered_output.h); without it each piece is written as it comes.
    gathered_output gather;
#endif
};

// Gives the channel a block of CHANNEL_GATHER_BYTES in which to gather its output into large
// writes, or none (nullptr): each piece is then written as it comes. Does nothing in a build
// without large writes.
#if ZAF_LARGE_WRITES
constexpr uint32_t CHANNEL_GATHER_BYTES = GATHER_BYTES;
#else
constexpr uint32_t CHANNEL_GATHER_BYTES = 0;
#endif
void set_gather_buffer(entry_channel& c, uint8_t* block);

// Points c's source and sink at c itself.
void connect_channel(entry_channel& c);

// Before an entry, with `archive` at its first stored byte: the entry's packed_size as the
// input's limit, zero totals, empty buffers, and the file the output goes to.
void start_channel(entry_channel& c, plat::handle archive, uint32_t packed_size, plat::handle output);

// After the entry's method has handed over its last piece: what the channel holds back is
// written, and the percentages waiting are shown. False when a write of the entry failed,
// this or an earlier one; out.total is then the count of the bytes written in whole pieces,
// as if each piece had been written as it came.
bool finish_output(entry_channel& c);

// After start_channel: sets room aside in the output file for what the entry can deliver
// (see plat::reserve_space), all at once, or, in_steps, a few tens of MiB ahead of the writes
// as they go, for a compressed entry, whose bound from its packed size is no bound at all. A
// request the system refuses ends the asking for this entry. Whatever was set aside is given
// back by plat::release_reserved_space before the file is closed.
void plan_room(entry_channel& c, uint64_t deliverable, bool in_steps);

// ---- The stub's channels, for its one run (stub_session.cpp).

extern entry_channel channel;

// Start-up: takes the arena and carves the channel's two buffers of io_buffer_size bytes from
// it. Ends the run with status 20 when memory is short.
void take_arena_and_buffers();

// start_channel and plan_room on the stub's channel, with archive_handle.
void start_channels(uint32_t packed_size, plat::handle output);
void plan_output_room(uint64_t deliverable, bool in_steps);
