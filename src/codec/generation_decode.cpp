// One clean generation decoded on its own. Every entry's string is the previous code's string
// followed by one byte, which is the first byte of the string output after it: so an entry's
// string lies in the generation's own output, where the previous code's string began, and is
// copied from there.
#include "codec/generation_decode.h"

#include <cstring>

#include "codec/decoder_state.h"

void decode_clean_generation(const stream_segment& g, const stream_bytes& bytes, generation_entries& e,
                             string_places& w, uint8_t* out) {
    stream_position p = g.start;
    unsigned field = 0;
    read_stream_field(bytes, p, 9, field);
    out[0] = static_cast<uint8_t>(field);
    unsigned old_code = field, old_start = 0, old_length = 1;
    unsigned next = FIRST_CODE, width = 9;
    uint32_t at = 1;
    for (uint32_t n = 1; n < g.codes; ++n) {
        unsigned code = 0;
        read_stream_field(bytes, p, width, code);
        unsigned length;
        if (code < 256) {
            out[at] = static_cast<uint8_t>(code);
            length = 1;
        } else if (code < next) {
            length = w.length[code];
            memcpy(out + at, out + w.start[code], length);
        } else {
            // The entry being made: the previous string and its own first byte.
            memcpy(out + at, out + old_start, old_length);
            out[at + old_length] = out[old_start];
            length = old_length + 1;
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
        if (((next + 1u) & 511u) == 0 && n + 1 < g.codes) {
            // The checkpoint within the generation: flag 0 and value 0, the codes go on.
            unsigned flag = 0, value = 0;
            read_stream_field(bytes, p, 1, flag);
            read_stream_field(bytes, p, 2, value);
            width = width_after_checkpoint(next, width);
        }
    }
}
