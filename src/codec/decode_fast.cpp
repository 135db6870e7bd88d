// The fast decode loop. It gives exactly the output, result and state of the plain loop in
// expand.cpp (the reference), by these means:
//
//   - Codes are taken straight from the input buffer, a word at a time, while two unread
//     bytes remain; any other read goes through read_code with the state written back and
//     reloaded.
//   - Output is assembled in a window of recent output rather than in the output buffer, and
//     handed to the owner's write in exactly the pieces put_byte would write: out.size bytes
//     each, the moment a piece is complete (checked after every code, before anything else can
//     be observed). At the end the unwritten rest goes into the output buffer, where
//     flush_output finds it.
//   - While a generation is clean (its first code was a literal and no code beyond next_code
//     has come since), every dictionary string is a piece of the earlier output: entry k is
//     the previous code's string plus one byte, and its length and latest position in the
//     window are kept beside the tables. Such a string is copied from the window, sixteen
//     bytes at a time, instead of being collected by walking the prefix chain. A string whose
//     position has left the window, and every string of a generation that is not clean, is
//     collected by the exact walk of the plain loop, with its length limit and table bounds.
//   - prefix_table and suffix_table are written for every entry as the plain loop writes them,
//     so that the walk always finds the same chains.
//   - A stored block goes out in the same pieces: a piece that the input buffer completes is
//     written from the window and the input buffer in one call, and only what the input
//     buffer holds when it runs out is copied into the window.
//   - The common case (a clean generation, no refill, checkpoint or piece of output due, a
//     string still in the window) runs in a function of its own, one per code width, with
//     few live values; everything else takes the general steps, which it hands the code it
//     read. It takes the bits by their position in the input buffer, a 32-bit word at a
//     time, and turns the position back into the word reader's state when it stops.
//   - The output stops where the plain loop stops it: after the code (or the stored byte)
//     whose piece carried out.total past out.limit or whose write failed. No write is asked
//     for after a failed one.
//
// Expects: the tables taken, the first code read and output through put_byte (it waits in the
// output buffer, unless a one-byte buffer has written it), next_code 256 and code_width 9;
// the output buffer at least one byte. Leaves: every field of the reader, the decoder and
// both buffers as the plain loop would have left them, the unwritten output in the output
// buffer (none after a failed write); the window and the position tables below hold nothing
// that the next entry reads.
//
// Measured figures and the variants tried and measured slower or no better are in
// docs/performance-notes.md ("The decoder's fast loop"); add to them there before trying one.
#include <algorithm>
#include <cstring>

#include "codec/bit_cursor.h"
#include "codec/bit_reader.h"
#include "codec/decoder_state.h"

#include "codec/fast_loop.h"

namespace {

constexpr unsigned WINDOW_SIZE = FAST_WINDOW_SIZE;
constexpr unsigned LITERALS = FAST_LITERALS;
constexpr unsigned OUTPUT_START = FAST_OUTPUT_START;
constexpr unsigned HISTORY_KEPT = 1u << 17;   // what a slide keeps: more than a piece and a string
constexpr unsigned ROOM_FOR_CODE = FAST_ROOM_FOR_CODE;
constexpr unsigned LARGEST_PIECE = 65535;     // out.size is 16 bits
static_assert(HISTORY_KEPT > LARGEST_PIECE + TABLE_SIZE, "a slide keeps the unwritten output and the last string");
static_assert(WINDOW_SIZE - ROOM_FOR_CODE > HISTORY_KEPT + OUTPUT_START + 64, "a slide makes room for a whole string");

}  // namespace

int decode_loop_fast(lzw_state& d, codec_io& io, uint16_t first) {
    const uint8_t* const in = io.in.buf;
    uint16_t* const prefix = d.prefix_table;
    uint8_t* const suffix = d.suffix_table;
    fast_workspace* const work = d.work;
    uint8_t* const window = work->window;
    int32_t* const string_pos = work->string_pos;
    uint16_t* const string_len = work->string_len;
    const fast_tables tables{prefix, suffix, work};
    const unsigned piece_size = io.out.size;

    // The reader's and the decoder's state, in locals.
    unsigned in_pos = io.in.pos, in_len = io.in.len;
    unsigned word = d.reader.bit_buffer, bits_used = d.reader.bits_used;
    unsigned width = d.reader.code_width;  // of the codes of this generation
    unsigned read_width = width;           // of the last read: what the reader's code_width holds
    unsigned next_code = d.next_code;
    unsigned old_code = first, first_char = first & 0xFFu;
    // Just past the word the last fast read fetched, 0 when none has since the state was
    // loaded: last_byte is then the byte before it, and is stored only when written back.
    unsigned fetched_to = 0;

    // The window: [written_to, out_end) is output not yet handed to the owner's write;
    // prev_start is where the previous code's string begins and prev_len its length.
    fast_literals_home(tables);
    memcpy(window + OUTPUT_START, io.out.buf, io.out.pos);
    unsigned written_to = OUTPUT_START;
    unsigned out_end = OUTPUT_START + io.out.pos;
    unsigned prev_start = out_end - 1, prev_len = 1;
    // The first byte is in the window unless a one-byte buffer has already written it out.
    bool clean = first < 256 && io.out.pos > 0;

    // The steps below are lambdas over these locals, always inlined: so the locals stay in
    // registers (a lambda left as a call would force them into memory).

    // Writes the locals back where read_code, get_byte and the caller look for them.
    auto save_state = [&]() __attribute__((always_inline)) {
        if (fetched_to != 0) d.reader.last_byte = in[fetched_to - 1];
        fetched_to = 0;
        io.in.pos = static_cast<uint16_t>(in_pos);
        d.reader.bit_buffer = static_cast<uint16_t>(word);
        d.reader.bits_used = static_cast<uint8_t>(bits_used);
        d.reader.code_width = static_cast<uint8_t>(read_width);
        d.next_code = static_cast<uint16_t>(next_code);
        d.old_code = static_cast<uint16_t>(old_code);
        d.first_char = static_cast<uint8_t>(first_char);
    };
    // Takes back what a read_code or get_byte may have changed.
    auto load_input = [&]() __attribute__((always_inline)) {
        in_pos = io.in.pos;
        in_len = io.in.len;
        word = d.reader.bit_buffer;
        bits_used = d.reader.bits_used;
    };
    // Reads an n-bit field; false at the end of the input. While two unread bytes remain, the
    // field is cut from the current word and the next one without a branch; the next word is
    // taken (as read_code would fetch it) only when the field reaches into it. Input that has
    // run out leaves the input buffer empty, so that case always takes read_code.
    auto read_field = [&](unsigned n, unsigned& field) __attribute__((always_inline)) {
        read_width = n;
        if (in_len - in_pos >= 2) {
            bit_cursor c{word, bits_used};
            bool fetch = needs_next_word(c, n);
            field = consume_field(c, load_be16(in + in_pos), n);
            word = c.word;
            bits_used = c.bits_used;
            in_pos += fetch ? 2u : 0u;
            fetched_to = fetch ? in_pos : fetched_to;
            return true;
        }
        save_state();
        int32_t r = read_code(d.reader, io);
        load_input();
        if (r == END_OF_INPUT) return false;
        field = static_cast<unsigned>(r);
        return true;
    };
    // Hands every complete piece to the owner's write, as put_byte would; false when decoding
    // must stop: a write failed (and no other is tried) or the output has passed its limit.
    auto write_complete_pieces = [&]() __attribute__((always_inline)) {
        return write_whole_pieces(io, window, written_to, out_end);
    };
    // Moves the recent output to the front of the window when the longest string might not
    // fit after it; positions that fall off the front leave the window.
    auto make_room = [&]() __attribute__((always_inline)) {
        if (out_end <= WINDOW_SIZE - ROOM_FOR_CODE) return;
        unsigned from = (out_end - HISTORY_KEPT) & ~63u;
        unsigned shift = from - OUTPUT_START;
        memmove(window + OUTPUT_START, window + from, out_end - from);
        out_end -= shift;
        written_to -= shift;
        prev_start -= shift;
        unsigned top = clean ? next_code : 256u;
        for (unsigned k = 0; k < top; ++k) {
            int32_t moved = string_pos[k] - static_cast<int32_t>(shift);
            string_pos[k] = moved < static_cast<int32_t>(OUTPUT_START) ? -1 : moved;
        }
        for (unsigned c = 0; c < 256; ++c)
            if (string_pos[c] < 0) string_pos[c] = static_cast<int32_t>(LITERALS + c);
    };
    // The end: the state written back, and what was not written yet into the output buffer
    // (dropped after a failed write; lzw_expand then empties the buffer).
    auto finish = [&](int result) __attribute__((always_inline)) {
        save_state();
        if (!io.out.write_failed) {
            memcpy(io.out.buf, window + written_to, out_end - written_to);
            io.out.pos = static_cast<uint16_t>(out_end - written_to);
        }
        return result;
    };

    for (;;) {
        make_room();
        unsigned code;
        bool have_code = false;
        if (clean && (bits_used == 16 || (fetched_to == in_pos && in_pos >= 2))) {
            // A code after which a checkpoint follows (it leaves next_code + 1 a multiple of
            // 512) is left to the general steps, and so is the code after one that completed
            // a piece.
            moving_state s{word,       bits_used,  in_pos,     out_end,  next_code,
                           old_code,   first_char, prev_start, prev_len, fetched_to};
            unsigned out_stop = std::min(WINDOW_SIZE - ROOM_FOR_CODE + 1, written_to + piece_size);
            unsigned codes_left = lzw_rules::codes_to_checkpoint(next_code) - 1u;
            unsigned stopped_at = run_clean_codes(width, s, tables, in, in_len, out_stop, codes_left);
            word = s.word;
            bits_used = s.bits_used;
            in_pos = s.in_pos;
            out_end = s.out_end;
            next_code = s.next_code;
            old_code = s.old_code;
            first_char = s.first_char;
            prev_start = s.prev_start;
            prev_len = s.prev_len;
            fetched_to = s.fetched_to;
            if (stopped_at != NO_CODE) {
                code = stopped_at;
                read_width = width;
                have_code = true;
            } else {
                if (!write_complete_pieces()) return finish(DECODE_END);
                make_room();
            }
        }
        if (!have_code && !read_field(width, code)) return finish(DECODE_END);

        uint8_t* const dst = window + out_end;
        unsigned length;
        int32_t source;
        if (clean && code < next_code && (source = string_pos[code]) >= 0) {
            // A literal or an entry of this generation: copy its latest occurrence.
            length = string_len[code];
            copy_string(dst, window + source, length);
            first_char = window[source];
            prefix[next_code] = static_cast<uint16_t>(old_code);
            suffix[next_code] = static_cast<uint8_t>(first_char);
        } else if (clean && code == next_code) {
            // The entry being created: the previous string plus its own first byte.
            suffix[next_code] = static_cast<uint8_t>(first_char);
            prefix[next_code] = static_cast<uint16_t>(old_code);
            copy_string(dst, window + prev_start, prev_len);
            dst[prev_len] = static_cast<uint8_t>(first_char);
            length = prev_len + 1;
        } else if (code < 256) {
            prefix[next_code] = static_cast<uint16_t>(old_code);
            suffix[next_code] = static_cast<uint8_t>(code);
            *dst = static_cast<uint8_t>(code);
            length = 1;
            first_char = code;
        } else if (code < next_code) {
            // The exact walk: a string that has left the window, or a generation that is not
            // clean, where the tables may hold anything.
            prefix[next_code] = static_cast<uint16_t>(old_code);
            int walked = expand_string(d, code);
            if (walked < 0) return finish(EXPAND_OVERFLOW);
            length = static_cast<unsigned>(walked);
            memcpy(dst, d.decode_stack + TABLE_SIZE - length, length);
            first_char = *dst;
            suffix[next_code] = static_cast<uint8_t>(first_char);
            if (clean) string_pos[code] = static_cast<int32_t>(out_end);  // back in the window
        } else {
            // Beyond the entry being created (only in a damaged stream), or the entry being
            // created in a generation that is not clean.
            suffix[next_code] = static_cast<uint8_t>(first_char);
            prefix[next_code] = static_cast<uint16_t>(old_code);
            clean = false;
            int walked = expand_string(d, old_code);
            if (walked < 0) return finish(EXPAND_OVERFLOW);
            length = static_cast<unsigned>(walked);
            memcpy(dst, d.decode_stack + TABLE_SIZE - length, length);
            dst[length] = static_cast<uint8_t>(first_char);
            ++length;
        }
        if (clean) {
            // The new entry is the previous string followed by this one's first byte, which
            // is exactly where the previous string was output.
            string_pos[next_code] = static_cast<int32_t>(prev_start);
            string_len[next_code] = static_cast<uint16_t>(prev_len + 1);
        }
        old_code = code;
        prev_start = out_end;
        prev_len = length;
        out_end += length;
        ++next_code;
        if (!write_complete_pieces()) return finish(DECODE_END);
        if (!lzw_rules::is_checkpoint(next_code)) continue;

        // Checkpoint.
        if (lzw_rules::shows_progress(next_code)) show_progress(io, io.in.prev_total + in_pos);
        unsigned flag, value;
        if (!read_field(lzw_rules::FLAG_BITS, flag)) return finish(DECODE_END);
        if (flag == 0) {
            if (!read_field(lzw_rules::VALUE_BITS, value)) return finish(DECODE_END);
            if (value == 0) {
                unsigned wider = lzw_rules::width_after_checkpoint(next_code);
                if (wider != 0) {
                    width = read_width = wider;
                    continue;
                }
            }
        } else {
            clean = false;  // a reset follows the stored blocks
            save_state();
            window_marks marks{out_end, written_to, prev_start};
            bool reset_follows = copy_stored_blocks(d, io, work, marks);
            load_input();
            read_width = d.reader.code_width;
            out_end = marks.out_end;
            written_to = marks.written_to;
            prev_start = marks.prev_start;
            if (!reset_follows) return finish(DECODE_END);
        }
        // Reset: a new generation with a 9-bit first code.
        next_code = FIRST_CODE;
        width = lzw_rules::FIRST_WIDTH;
        if (d.stop_at_generation_end) return finish(DECODE_GENERATION_DONE);
        unsigned first_code;
        if (!read_field(lzw_rules::FIRST_WIDTH, first_code)) return finish(DECODE_END);
        old_code = first_code;
        first_char = first_code & 0xFFu;
        clean = first_code < 256;
        make_room();
        window[out_end] = static_cast<uint8_t>(first_char);
        prev_start = out_end;
        prev_len = 1;
        ++out_end;
        if (!write_complete_pieces()) return finish(DECODE_END);
    }
}
