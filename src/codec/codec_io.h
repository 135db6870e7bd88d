// What the decoder and the stored copy are handed to move one entry's bytes: an input buffer
// that the owner's read fills, an output buffer whose full pieces the owner's write takes,
// and a place to show progress. The owner (the extraction's channels, a test, the benchmark)
// provides the memory, a source and a sink, each of whose callbacks is handed the state it was
// given with (its owner), so that no decode keeps any in a file static; the codec reads and
// advances the buffer fields
// directly, keeping the invariants noted here, and never writes a file or ends the run itself:
// a write that the disk cut short comes back to the owner as a result.
#pragma once

#include <cstdint>

#include "platform/far_memory.h"

// The entry's stored bytes. Invariants: pos <= len <= size; total <= limit.
struct codec_input {
    plat::far_bytes buf = nullptr;  // far memory on DOS, as the arena is
    uint16_t size = 0;        // bytes buf can hold, 1..65535
    uint16_t pos = 0;         // next byte of buf to hand out
    uint16_t len = 0;         // bytes the last refill put into buf
    uint32_t limit = 0;       // the entry's packed_size: no more than this is ever read
    uint32_t total = 0;       // the entry's bytes read so far, handed out or not
    uint32_t prev_total = 0;  // total before the current buffer was read, so that
                              // prev_total + pos is the number of bytes consumed
    uint16_t crc = 0;         // CRC-16 of every byte read (the method sets it to 0 first)
};

// The decoded bytes. Invariant: pos < size (a full buffer is written at once).
struct codec_output {
    plat::far_bytes buf = nullptr;
    uint16_t size = 0;            // bytes buf can hold, 1..65535: the size of every piece but the last
    uint16_t pos = 0;             // bytes waiting in buf
    uint64_t total = 0;           // bytes the owner's write has taken
    // The most bytes the entry may produce: once total passes it, decoding stops, so that a
    // damaged stream cannot fill the disk.
    uint64_t limit = UINT64_MAX;
    // A write took fewer bytes than its piece: nothing more is written for this entry.
    bool write_failed = false;
};

// Where the entry's stored bytes come from: one read of up to count bytes into dst, with the
// owner's own state; the count read, 0 at the end of the data (a failing read included).
struct codec_source {
    void* owner = nullptr;
    unsigned (*read)(void* owner, plat::far_bytes dst, unsigned count) = nullptr;
    // Not 0 when read may be asked for up to this many bytes at once and gives fewer only at
    // the end of the data (a file): the stored copy then reads straight into the sink's room.
    uint32_t whole_reads_up_to = 0;
};

// Where the decoded bytes go, with the owner's own state. write takes one piece, whose bytes
// lie in two places: count_a at a, then count_b at b (count_b may be 0); false when fewer bytes
// were stored than the piece holds. show_progress shows the share of the entry's stored bytes
// consumed so far, 0..100 for an intact entry; it may be left empty: nothing is shown.
struct codec_sink {
    void* owner = nullptr;
    bool (*write)(void* owner, plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b) = nullptr;
    void (*show_progress)(void* owner, int percent) = nullptr;
    // May be left empty: room in the owner's own memory for the output, with an owner of its
    // own, so that a sink that wraps this one's write keeps it apart.
    struct placement {
        void* owner = nullptr;
        // Where the next bytes of the output, pieces of piece_size bytes, may be placed
        // directly (count: the room's size), or nullptr: no room to offer.
        plat::far_bytes (*take)(void* owner, uint16_t piece_size, uint32_t* count) = nullptr;
        // The hand-over of count bytes placed there (the last piece may be shorter); false as
        // for write.
        bool (*commit)(void* owner, uint32_t count) = nullptr;
    } room;
};

// One entry's buffers and the two descriptors they are filled from and emptied into. The
// source and the sink are apart, so that a step that must hand the decoder its reads again,
// or take its writes without the disk, swaps the one it needs and nothing else.
struct codec_io {
    codec_input in;
    codec_output out;
    codec_source source;
    codec_sink sink;
    // Decodes through the plain reference steps rather than the fast loop; both give the same
    // bytes, result and state. For the tests and the benchmark that compare them.
    bool plain_only = false;
};

inline unsigned read_source(const codec_source& s, plat::far_bytes dst, unsigned count) { return s.read(s.owner, dst, count); }

// Before an entry: the limit, zero totals, empty buffers, no limit on the output, no failed
// write. The buffers, the source, the sink and plain_only stay as they are.
void start_entry(codec_io& io, uint32_t packed_size);

// Reads the next buffer of the entry (no more than the limit allows) and folds its bytes into
// in.crc; the slow half of get_byte. Returns false at the end, with both indices 0.
bool refill_input(codec_io& io);

// The entry's next stored byte 0..255, or -1 when there are no more.
inline int16_t get_byte(codec_io& io) {
    if (io.in.pos < io.in.len) return io.in.buf[io.in.pos++];
    if (!refill_input(io)) return -1;
    io.in.pos = 1;
    return io.in.buf[0];
}

// Hands one piece to the owner's write and counts it in out.total. Once a write has failed,
// no other is tried and every later piece is dropped. Returns false when the piece was not
// stored. A piece of no bytes is no write.
bool write_piece(codec_io& io, plat::far_cbytes a, uint16_t count_a, plat::far_cbytes b, uint16_t count_b);

// Stores the low 8 bits of value; writes the buffer the moment it becomes full.
inline void put_byte(codec_io& io, int value) {
    io.out.buf[io.out.pos++] = static_cast<uint8_t>(value);
    if (io.out.pos == io.out.size) {
        write_piece(io, io.out.buf, io.out.size, nullptr, 0);
        io.out.pos = 0;
    }
}

// Writes the bytes waiting in out.buf; no write when there are none. Returns false when this
// or an earlier write of the entry failed.
bool flush_output(codec_io& io);

// Whether decoding must stop: the output has passed its limit, or a write failed.
inline bool output_stopped(const codec_io& io) { return io.out.write_failed || io.out.total > io.out.limit; }
