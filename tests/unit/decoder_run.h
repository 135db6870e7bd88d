// Runs lzw_expand on one stream through a chosen path and records everything it leaves
// behind: the bytes, the result, the progress text, the writes and every field of the
// channels, the bit reader and the decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "codec/bit_reader.h"
#include "codec/codec_io.h"
#include "codec/decoder_state.h"
#include "codec/parallel_decode.h"

namespace testkit {

enum class decode_path {
    plain,       // the channels with plain_only set: the reference steps
    fast,        // the channels: the shortcuts over their buffers
    own_source,  // a codec_io of the test's own in memory, away from the channels: reads of
                 // at most a few bytes each, pieces collected in a vector
};

inline const char* path_name(decode_path p) {
    return p == decode_path::plain ? "plain" : p == decode_path::fast ? "fast" : "own_source";
}

struct decode_outcome {
    int16_t result = 0;
    std::vector<uint8_t> output;
    std::string progress;
    uint16_t running_crc = 0, in_pos = 0, in_len = 0, out_pos = 0, bit_buffer = 0;
    uint32_t in_total = 0, in_prev_total = 0, out_total = 0;
    uint8_t bits_used = 0, code_width = 0, first_char = 0;
    int16_t last_byte = 0;
    uint16_t next_code = 0, old_code = 0;
    int64_t archive_position = 0;  // how far the channel read into the archive file
    uint32_t arena_used_after = 0;
    int write_calls = 0;           // pieces handed to the write during lzw_expand

    // Every field but the output, one per line, for a readable difference.
    std::string state_text() const {
        std::ostringstream s;
        s << "result " << result << "\nrunning_crc " << running_crc << "\nin_pos " << in_pos
          << "\nin_len " << in_len << "\nin_total " << in_total << "\nin_prev_total " << in_prev_total
          << "\nout_pos " << out_pos << "\nout_total " << out_total << "\nbit_buffer " << bit_buffer
          << "\nbits_used " << unsigned(bits_used) << "\nlast_byte " << last_byte << "\ncode_width "
          << unsigned(code_width) << "\nnext_code " << next_code << "\nold_code " << old_code
          << "\nfirst_char " << unsigned(first_char) << "\narchive_position " << archive_position
          << "\narena_used_after " << arena_used_after << "\nwrite_calls " << write_calls
          << "\noutput_size " << output.size()
          << "\nprogress_size " << progress.size() << "\n";
        return s.str();
    }
};

// The test's own input and output: the stream in memory, handed out a few bytes per read, and
// the pieces written collected in a vector.
namespace own_io {
inline const std::vector<uint8_t>* source_bytes = nullptr;
inline size_t source_pos = 0;
inline std::vector<uint8_t> sink_bytes;
inline unsigned read(void*, uint8_t* dst, unsigned count) {
    size_t n = std::min<size_t>({count, 5, source_bytes->size() - source_pos});
    memcpy(dst, source_bytes->data() + source_pos, n);
    source_pos += n;
    return static_cast<unsigned>(n);
}
inline bool write(void*, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    sink_bytes.insert(sink_bytes.end(), a, a + count_a);
    sink_bytes.insert(sink_bytes.end(), b, b + count_b);
    return true;
}
}  // namespace own_io

// Counts the pieces handed to a codec_io's write, passing them on to the write it wraps; from
// the piece numbered fail_from on (counted from 0) it stores nothing and reports a full disk.
namespace write_watch {
// Wraps io's sink for the life of the object: its own state is the sink's owner, the sink it
// wraps is kept in it.
struct scope {
    codec_io& io;
    codec_sink wrapped;
    int calls = 0;
    int fail_from = -1;
    static bool write(void* owner, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
        scope& s = *static_cast<scope*>(owner);
        int n = s.calls++;
        if (s.fail_from >= 0 && n >= s.fail_from) return false;
        return s.wrapped.write(s.wrapped.owner, a, count_a, b, count_b);
    }
    static void show_progress(void* owner, int percent) {
        scope& s = *static_cast<scope*>(owner);
        if (s.wrapped.show_progress != nullptr) s.wrapped.show_progress(s.wrapped.owner, percent);
    }
    scope(codec_io& watched, int fail_from_piece) : io(watched), wrapped(watched.sink), fail_from(fail_from_piece) {
        io.sink = codec_sink{this, write, wrapped.show_progress != nullptr ? show_progress : nullptr, {}};
    }
    ~scope() { io.sink = wrapped; }
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;
};
}  // namespace write_watch

// For its lifetime, entries of any size are decoded through the channel's context on
// `threads` threads (the fast path with 1), as the parallel decoder does them.
struct threads_scope {
    explicit threads_scope(unsigned threads) : before(decode_threads(channel.decoder)) {
        set_decode_threads(channel.decoder, threads);
        channel.decoder.parallel_min_packed = 0;
    }
    ~threads_scope() {
        set_decode_threads(channel.decoder, before);
        channel.decoder.parallel_min_packed = PARALLEL_MIN_PACKED;
    }
    unsigned before;
    threads_scope(const threads_scope&) = delete;
    threads_scope& operator=(const threads_scope&) = delete;
};

// Decodes `stream` as one entry with buffers of buffer_size bytes, stopping once the output
// passes output_limit; from the write numbered fail_from_piece on (-1: none), the disk takes
// nothing. The arena is cleared first, so that table entries a damaged stream reaches without
// writing them read the same on every run. The fixture's archive holds the stream followed
// by bytes of a next entry.
inline decode_outcome run_decoder(channel_fixture& fx, const std::vector<uint8_t>& stream, decode_path path,
                                  uint16_t buffer_size, uint64_t output_limit = UINT64_MAX,
                                  int fail_from_piece = -1) {
    fx.set_buffers(buffer_size);
    fx.set_archive(stream);
    fx.open_output();
    fx.clear_progress();
    fx.start_entry(static_cast<uint32_t>(stream.size()));
    std::fill(fx.arena_memory().begin(), fx.arena_memory().end(), 0);

    codec_io own;
    std::vector<uint8_t> own_in(buffer_size, 0xCC), own_out(buffer_size, 0xCC);
    if (path == decode_path::own_source) {
        own_io::source_bytes = &stream;
        own_io::source_pos = 0;
        own_io::sink_bytes.clear();
        own.in.buf = own_in.data();
        own.in.size = buffer_size;
        own.out.buf = own_out.data();
        own.out.size = buffer_size;
        own.source = codec_source{nullptr, own_io::read};
        own.sink = codec_sink{nullptr, own_io::write, nullptr, {}};
        start_entry(own, static_cast<uint32_t>(stream.size()));
    }
    codec_io& io = path == decode_path::own_source ? own : channel.io;
    io.in.crc = 0x5555;  // lzw_expand must set it to 0 itself
    io.out.limit = output_limit;
    io.plain_only = path == decode_path::plain;

    decode_outcome o;
    lzw_state state;
    state.reader.last_byte = 0;
    {
        write_watch::scope watch(io, fail_from_piece);
        o.result = lzw_expand(channel.decoder, io, state);
        o.write_calls = watch.calls;
    }
    io.plain_only = false;
    io.out.limit = UINT64_MAX;
    o.running_crc = io.in.crc;
    o.in_pos = io.in.pos;
    o.in_len = io.in.len;
    o.in_total = io.in.total;
    o.in_prev_total = io.in.prev_total;
    o.out_pos = io.out.pos;
    o.out_total = static_cast<uint32_t>(io.out.total);
    o.bit_buffer = state.reader.bit_buffer;
    o.bits_used = state.reader.bits_used;
    o.last_byte = state.reader.last_byte;
    o.code_width = state.reader.code_width;
    o.next_code = state.next_code;
    o.old_code = state.old_code;
    o.first_char = state.first_char;
    o.arena_used_after = arena.used;
    o.progress = fx.progress_text();
    if (path == decode_path::own_source) {
        flush_output(own);
        o.output = own_io::sink_bytes;
    } else {
        o.archive_position = fx.archive_position();
        flush_output(channel.io);
        o.output = fx.output_file();
    }
    return o;
}

// The parallel path reads its input ahead, in the same reads: after a stop before the end of
// the input (an overflow, the output limit, a failed write) it may have read further into the
// archive file, which every entry's seek to its own data makes unobservable, but never past the
// entry's bytes nor less than the one-thread path. Returns the parallel outcome with that one
// field taken from the reference when it lies in those bounds, so that every other field can
// be compared whole.
inline decode_outcome read_ahead_allowed(decode_outcome parallel, const decode_outcome& reference, size_t stream_size) {
    if (parallel.archive_position >= reference.archive_position &&
        parallel.archive_position <= static_cast<int64_t>(stream_size))
        parallel.archive_position = reference.archive_position;
    return parallel;
}

// "first difference at offset N (got X, want Y)", or "" when equal.
inline std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) {
            std::ostringstream s;
            s << "first difference at offset " << i << " (got " << unsigned(got[i]) << ", want "
              << unsigned(want[i]) << "), sizes " << got.size() << " and " << want.size();
            return s.str();
        }
    if (got.size() != want.size()) {
        std::ostringstream s;
        s << "sizes differ: " << got.size() << " and " << want.size() << " (equal up to " << n << ")";
        return s.str();
    }
    return "";
}

}  // namespace testkit
