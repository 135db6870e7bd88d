// One generation decoded on its own. While a generation is clean, every entry's string is the
// previous code's string followed by one byte, which is the first byte of the string output
// after it: so an entry's string lies in the generation's own output, where the previous
// code's string began, and is copied from there.
#include "codec/generation_decode.h"

#include <cstring>

#include "codec/decoder_state.h"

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
    unsigned old_code = field, old_start = 0, old_length = 1;
    unsigned next = FIRST_CODE, width = 9;
    uint32_t at = 1;
    for (uint32_t n = 1; n < g.codes; ++n) {
        unsigned code = 0;
        read_stream_field(bytes, p, width, code);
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
            unsigned flag = 0, value = 0;
            read_stream_field(bytes, p, 1, flag);
            read_stream_field(bytes, p, 2, value);
            width = width_after_checkpoint(next, width);
        }
    }
    r.outcome = GENERATION_CLEAN;
    r.output = at;
    return r;
}
