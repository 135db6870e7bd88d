// One generation decoded on its own. While a generation is clean, every entry's string is the
// previous code's string followed by one byte, which is the first byte of the string output
// after it: so an entry's string lies in the generation's own output, where the previous
// code's string began, and is copied from there.
#include "codec/generation_decode.h"

#include <cstring>

#include "codec/bit_field.h"
#include "codec/decoder_state.h"

namespace {

// Inside a generation the words' pairing does not matter (it does only at a stored block and at
// the end of the stream, and a generation given to a thread has neither), so its fields are
// cut from the bytes by their bit position, a 32-bit window at a time. The window may reach up
// to three bytes past the generation's last bit, into memory that belongs to the same block.
struct bit_cursor {
    const uint8_t* bytes;  // the stream's bytes from `base` on
    uint64_t bit;          // position of the next bit, from the start of bytes
    unsigned take(unsigned n) {
        unsigned field = bit_field(load_be32(bytes + (bit >> 3)), static_cast<unsigned>(bit & 7), n);
        bit += n;
        return field;
    }
};

}  // namespace

generation_result decode_generation(const stream_segment& g, const stream_bytes& bytes, generation_entries& e,
                                    string_places& w, uint8_t* out, uint32_t room) {
    generation_result r{};
    r.outcome = GENERATION_NOT_CLEAN;
    stream_position p = g.start;
    unsigned field = 0;
    read_stream_field(bytes, p, 9, field);
    if (field > 255) return r;
    if (room == 0) {
        r.outcome = GENERATION_TOO_LARGE;
        return r;
    }
    out[0] = static_cast<uint8_t>(field);
    // The bits not yet taken of the current word lie in the bytes held, unless the word's first
    // byte was dropped with the reads before it; then one more code is read the word's way.
    auto cursor_ready = [&]() { return 8u * (p.taken - bytes.base) >= 16u - p.bits_used; };
    bit_cursor cursor{bytes.bytes, 0};
    bool by_position = cursor_ready();
    if (by_position) cursor.bit = 8u * uint64_t{p.taken - bytes.base} - (16u - p.bits_used);
    auto read = [&](unsigned n) {
        if (by_position) return cursor.take(n);
        unsigned f = 0;
        read_stream_field(bytes, p, n, f);
        if (cursor_ready()) {
            by_position = true;
            cursor.bit = 8u * uint64_t{p.taken - bytes.base} - (16u - p.bits_used);
        }
        return f;
    };
    unsigned old_code = field, old_start = 0, old_length = 1;
    unsigned next = FIRST_CODE, width = 9;
    uint32_t at = 1;
    for (uint32_t n = 1; n < g.codes; ++n) {
        unsigned code = read(width);
        if (code > next) return r;
        unsigned length = code < 256 ? 1u : code < next ? w.length[code] : old_length + 1;
        if (room - at < length) {
            r.outcome = GENERATION_TOO_LARGE;
            return r;
        }
        if (code < 256) {
            out[at] = static_cast<uint8_t>(code);
        } else if (code < next) {
            memcpy(out + at, out + w.start[code], length);
        } else {
            // The entry being made: the previous string and its own first byte.
            memcpy(out + at, out + old_start, old_length);
            out[at + old_length] = out[old_start];
        }
        e.prefix[next] = static_cast<uint16_t>(old_code);
        e.suffix[next] = out[at];
        w.start[next] = old_start;
        w.length[next] = static_cast<uint16_t>(old_length + 1);
        old_code = code;
        old_start = at;
        old_length = length;
        at += length;
        ++next;
        if (((next + 1u) & 511u) != 0) continue;
        if (((next + 1u) & 2047u) == 0 && r.progress_count < MAX_PROGRESS_POINTS)
            r.progress_output[r.progress_count++] = at;
        if (n + 1 < g.codes) {
            // A checkpoint within the generation: flag 0 and value 0, the codes go on.
            read(3);  // flag 0 and value 0
            width = width_after_checkpoint(next, width);
        }
    }
    r.outcome = GENERATION_CLEAN;
    r.output = at;
    return r;
}
