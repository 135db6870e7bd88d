// Runs lzw_expand on one stream through a chosen path and records everything it leaves
// behind: the bytes, the result, the progress text and every field of the channels, the bit
// reader and the decoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "codec/bit_reader.h"
#include "codec/decoder_state.h"

namespace testkit {

enum class decode_path {
    plain,       // get_byte and put_byte with lzw_plain_only set: the reference steps
    fast,        // get_byte and put_byte: the shortcuts over the channel buffers
    own_source,  // a source and a sink of the test's own, away from the channels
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

    // Every field but the output, one per line, for a readable difference.
    std::string state_text() const {
        std::ostringstream s;
        s << "result " << result << "\nrunning_crc " << running_crc << "\nin_pos " << in_pos
          << "\nin_len " << in_len << "\nin_total " << in_total << "\nin_prev_total " << in_prev_total
          << "\nout_pos " << out_pos << "\nout_total " << out_total << "\nbit_buffer " << bit_buffer
          << "\nbits_used " << unsigned(bits_used) << "\nlast_byte " << last_byte << "\ncode_width "
          << unsigned(code_width) << "\nnext_code " << next_code << "\nold_code " << old_code
          << "\nfirst_char " << unsigned(first_char) << "\narchive_position " << archive_position
          << "\narena_used_after " << arena_used_after << "\noutput_size " << output.size()
          << "\nprogress_size " << progress.size() << "\n";
        return s.str();
    }
};

namespace own_io {
inline const std::vector<uint8_t>* source_bytes = nullptr;
inline size_t source_pos = 0;
inline std::vector<uint8_t> sink_bytes;
inline int16_t source() {
    if (source_pos >= source_bytes->size()) return -1;
    return (*source_bytes)[source_pos++];
}
inline void sink(int value) { sink_bytes.push_back(static_cast<uint8_t>(value)); }
}  // namespace own_io

// Decodes `stream` as one entry with buffers of buffer_size bytes, stopping once the output
// passes output_limit. The arena is cleared first,
// so that table entries a damaged stream reaches without writing them read the same on every
// run. The fixture's archive holds the stream followed by bytes of a next entry.
inline decode_outcome run_decoder(channel_fixture& fx, const std::vector<uint8_t>& stream, decode_path path,
                                  uint16_t buffer_size, uint64_t output_limit = UINT64_MAX) {
    fx.set_buffers(buffer_size);
    fx.set_archive(stream);
    fx.open_output();
    fx.clear_progress();
    fx.start_entry(static_cast<uint32_t>(stream.size()));
    std::fill(fx.arena_memory().begin(), fx.arena_memory().end(), 0);
    last_byte = 0;
    running_crc = 0x5555;  // lzw_expand must set it to 0 itself
    out_limit = output_limit;

    decode_outcome o;
    if (path == decode_path::own_source) {
        own_io::source_bytes = &stream;
        own_io::source_pos = 0;
        own_io::sink_bytes.clear();
        lzw_plain_only = false;
        o.result = lzw_expand(own_io::source, own_io::sink);
        o.output = own_io::sink_bytes;
    } else {
        lzw_plain_only = path == decode_path::plain;
        o.result = lzw_expand(get_byte, put_byte);
        lzw_plain_only = false;
    }
    out_limit = UINT64_MAX;
    o.running_crc = running_crc;
    o.in_pos = in_pos;
    o.in_len = in_len;
    o.in_total = in_total;
    o.in_prev_total = in_prev_total;
    o.out_pos = out_pos;
    o.out_total = out_total;
    o.bit_buffer = bit_buffer;
    o.bits_used = bits_used;
    o.last_byte = last_byte;
    o.code_width = code_width;
    o.next_code = next_code;
    o.old_code = old_code;
    o.first_char = first_char;
    o.arena_used_after = arena.used;
    o.progress = fx.progress_text();
    if (path != decode_path::own_source) {
        o.archive_position = fx.archive_position();
        flush_output();
        o.output = fx.output_file();
    }
    return o;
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
