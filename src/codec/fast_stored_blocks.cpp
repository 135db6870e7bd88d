// The one-thread fast loop's cold path: the stored blocks of a checkpoint, copied through the
// window in the pieces the plain loop would write.
#include <algorithm>
#include <cstring>

#include "codec/bit_cursor.h"
#include "codec/bit_reader.h"
#include "codec/decoder_state.h"
#include "codec/fast_loop.h"

// A checkpoint's stored blocks, from the flag 1 just read up to the flag 0 after the last of
// them: each block's bytes go out through the window in exactly the pieces put_byte would make.
// A piece that the input buffer completes is written from the window and the input buffer in
// one call, and only what the input buffer holds when it runs out is copied into the window.
// Cold, so it works on the state the loop has written back (the reader's, io.in.pos) and the
// window's marks, and leaves them so. True when a reset follows; false when decoding ends (the
// input ran out, a write failed, or the output stopped).
bool copy_stored_blocks(lzw_state& d, codec_io& io, fast_workspace* work, window_marks& w) {
    const uint8_t* const in = io.in.buf;
    uint8_t* const window = work->window;
    const unsigned piece_size = io.out.size;
    codec_input& input = io.in;
    for (;;) {
        // The rest of the word is skipped: the block starts at the byte after it.
        unsigned skip = 16u - d.reader.bits_used;
        d.reader.code_width = static_cast<uint8_t>(skip);
        if (skip != 0 && read_code(d.reader, io) == END_OF_INPUT) return false;
        unsigned count;
        if (input.len - input.pos >= 2) {
            count = load_be16(in + input.pos);
            input.pos = static_cast<uint16_t>(input.pos + 2);
        } else {
            int16_t hi = get_byte(io);
            int16_t lo = hi == -1 ? -1 : get_byte(io);
            if (lo == -1) return false;
            count = static_cast<unsigned>(hi) * 256u + static_cast<unsigned>(lo);
        }
        while (count > 0) {
            if (w.out_end == FAST_WINDOW_SIZE) {
                // A reset follows the stored blocks, so no string of the window is referred to
                // again: only the bytes not yet written need keeping.
                memmove(window + FAST_OUTPUT_START, window + w.written_to, w.out_end - w.written_to);
                w.out_end = FAST_OUTPUT_START + (w.out_end - w.written_to);
                w.written_to = FAST_OUTPUT_START;
                w.prev_start = FAST_OUTPUT_START;
                fast_point_literals_home(work->string_pos, work->string_len);
            }
            if (input.pos == input.len) {
                // The buffer is used up: get_byte refills it and gives the next byte.
                int16_t b = get_byte(io);
                if (b == -1) return false;
                window[w.out_end++] = static_cast<uint8_t>(b);
                --count;
            } else {
                unsigned take = std::min<unsigned>(input.len - input.pos, count);
                unsigned waiting = w.out_end - w.written_to;
                if (waiting + take >= piece_size) {
                    // A piece completes with its last bytes still in the input buffer: it goes
                    // out from the window and the input buffer together. A reset follows the
                    // blocks, so the window need keep nothing.
                    unsigned rest = piece_size - waiting;
                    bool stored = write_piece(io, window + w.written_to, static_cast<uint16_t>(waiting), in + input.pos,
                                              static_cast<uint16_t>(rest));
                    input.pos = static_cast<uint16_t>(input.pos + rest);
                    count -= rest;
                    w.out_end = w.written_to = FAST_OUTPUT_START;
                    w.prev_start = FAST_OUTPUT_START;
                    if (!stored || output_stopped(io)) return false;
                    continue;
                }
                take = std::min(take, FAST_WINDOW_SIZE - w.out_end);
                memcpy(window + w.out_end, in + input.pos, take);
                input.pos = static_cast<uint16_t>(input.pos + take);
                w.out_end += take;
                count -= take;
            }
            if (!write_whole_pieces(io, window, w.written_to, w.out_end)) return false;
        }
        d.reader.code_width = lzw_rules::FLAG_BITS;
        int32_t flag = read_code(d.reader, io);
        if (flag == END_OF_INPUT) return false;
        if (flag == 0) return true;
    }
}

