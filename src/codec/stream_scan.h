// A scan of a code stream that cuts it into its generations and stored blocks without the
// dictionary: a code's width follows from the count of codes since the last reset, the
// checkpoints' control bits say where a generation ends, and a stored block carries its own
// byte count. For each generation it finds where it starts, whether it is clean (its first
// code is a literal and no code lies beyond the entry being made, so that its strings come
// from its own codes alone), how many bytes it decodes to when clean, and where its progress
// points fall. It follows the reader's end-of-input rules exactly, lone final byte included.
//
// The scan works over the stream's bytes as far as they have been read: a segment that runs
// past them is reported as needing more, and is scanned again from its start once more bytes
// are there.
#pragma once

#include <cstdint>

#include "codec/lzw.h"

// Where the word reader stands, as read_code leaves it.
struct stream_position {
    uint32_t taken = 0;      // bytes of the stream taken so far, the current word included
    uint16_t word = 0;       // the word being consumed, first byte in the high half
    uint8_t bits_used = 16;  // of word, from the top; 16 = used up
    bool ran_out = false;    // a lone final byte was used: the next read ends the stream
};

// A checkpoint at which the percentage is shown.
struct progress_point {
    uint32_t codes;    // codes of the generation read before it, the first code included
    uint64_t output;   // bytes the generation has output before it (counted when clean)
    uint32_t taken;    // bytes of the stream taken then, unless ran_out
    bool ran_out;      // the input had run out: the count shown is where the last buffer began
};

// Checkpoints with next_code + 1 a multiple of 2048: 2047, 4095, ..., 22527.
constexpr unsigned MAX_PROGRESS_POINTS = 11;

enum segment_kind : uint8_t { SEGMENT_GENERATION, SEGMENT_STORED_BLOCK };
// How a segment ends: a reset follows (a new generation), a stored block follows, or the
// stream ends inside it.
enum segment_end : uint8_t { FOLLOWED_BY_GENERATION, FOLLOWED_BY_STORED_BLOCK, ENDS_STREAM };

struct stream_segment {
    segment_kind kind = SEGMENT_GENERATION;
    segment_end end = ENDS_STREAM;
    stream_position start;  // generation: before its first code; block: before the skip
    stream_position after;  // where the next segment starts (when there is one)

    // A generation.
    uint16_t first_code = 0;
    bool clean = false;
    uint32_t codes = 0;      // codes decoded, the first code included
    uint64_t output = 0;     // bytes they decode to, when clean
    uint16_t next_code = 256;  // next_code after the last code decoded
    uint8_t progress_count = 0;
    progress_point progress[MAX_PROGRESS_POINTS];

    // A stored block.
    uint32_t data_at = 0;    // stream offset of its first data byte
    uint16_t count = 0;      // its byte count as recorded
    uint16_t present = 0;    // of those, the bytes the stream holds (fewer when it is cut short)
};

enum scan_result { SCAN_SEGMENT, SCAN_NEED_MORE, SCAN_END };

// The stream's bytes as far as they have been read.
struct stream_bytes {
    const uint8_t* bytes = nullptr;  // bytes[i] is byte base + i of the stream
    uint32_t base = 0;
    uint32_t available = 0;          // bytes of the stream read so far: base + the span's length
    bool complete = false;           // the stream ends at `available`
};

enum read_result { READ_OK, READ_END, READ_NEED_MORE };
// read_code's rules over the bytes of the stream: the next n bits (1..16) from position p.
read_result read_stream_field(const stream_bytes& s, stream_position& p, unsigned n, unsigned& field);

struct stream_scanner {
    stream_bytes view;
    stream_position pos;             // where the next segment starts
    segment_kind next_kind = SEGMENT_GENERATION;
    bool ended = false;              // the stream has ended
    // Whether generations are read code by code, to tell whether they are clean and count
    // their output. When not, the codes between two checkpoints are stepped over by their
    // widths alone wherever the bytes hold them; clean, output and the progress points'
    // output are then left 0, for the decoding to find.
    bool count_output = true;
    uint16_t length[TABLE_SIZE];     // string lengths of the current clean generation's codes
};

// A scan from the start of the stream (count_output is kept as it is).
void start_scan(stream_scanner& s);

// Hands the scanner the bytes of the stream from `base` up to `available` (which must reach
// at least as far as those of the last call), and whether the stream ends there.
void scan_bytes(stream_scanner& s, const uint8_t* bytes, uint32_t base, uint32_t available, bool complete);

// The next segment. SCAN_NEED_MORE: the segment runs past the bytes read so far and the
// stream goes on; nothing has moved. SCAN_END: the stream ended before another segment began.
scan_result scan_next(stream_scanner& s, stream_segment& out);
