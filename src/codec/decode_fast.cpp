// The fast decode loop. It gives exactly the output, result and state of the plain loop in
// expand.cpp (the reference), by these means:
//
//   - Codes are taken straight from in_buf, a word at a time, while two unread bytes remain;
//     any other read goes through read_code with the state written back and reloaded.
//   - Output is assembled in a window of recent output rather than in out_buf, and written
//     out in exactly the pieces put_byte would write: io_buffer_size bytes each, the moment a
//     piece is complete (checked after every code, before anything else can be observed).
//     At the end the unwritten rest goes into out_buf, where flush_output finds it.
//   - While a generation is clean (its first code was a literal and no code beyond next_code
//     has come since), every dictionary string is a piece of the earlier output: entry k is
//     the previous code's string plus one byte, and its length and latest position in the
//     window are kept beside the tables. Such a string is copied from the window, sixteen
//     bytes at a time, instead of being collected by walking the prefix chain. A string whose
//     position has left the window, and every string of a generation that is not clean, is
//     collected by the exact walk of the plain loop, with its length limit and table bounds.
//   - prefix_table and suffix_table are written for every entry as the plain loop writes them,
//     so that the walk always finds the same chains.
//   - A stored block goes out in the same pieces: a piece that in_buf completes is written
//     from the window and in_buf in one call, and only what in_buf holds when it runs out
//     is copied into the window.
//   - The common case (a clean generation, no refill, checkpoint or piece of output due, a
//     string still in the window) runs in a function of its own, one per code width, with
//     few live values; everything else takes the general steps, which it hands the code it
//     read. It takes the bits by their position in in_buf, a 32-bit word at a time, and turns
//     the position back into the word reader's state when it stops.
//
// On entry: the tables are taken, the first code has been read and output through put_byte
// (it waits in out_buf), next_code is 256 and code_width 9. On exit every global of the
// reader, the decoder and both channels holds what the plain loop would have left there.
//
// Measured (32 MiB of text, 7.7 M codes, one core of an EPYC): the general steps execute
// about 100 instructions per code, at about four per cycle. An inner loop for the common case
// brought 30%; moving it into a function of its own per width, with the bits taken by
// position, brought 18% more (text 718 -> 850 MiB/s, the values then stay in registers and
// the shifts are constants); a window of 512 KiB rather than 256 KiB, 3% (fewer slides). The
// samples now sit on the loads of the window and of string_pos. Tried and measured slower or
// no better:
//   - moving an entry's position to its latest occurrence after every copy: 10% slower
//     (the source is then mostly bytes stored moments ago, and the loads wait for them);
//   - an 8-byte copy for strings of up to 8 bytes beside the 16-byte one: 5% slower (the
//     branch on a freshly loaded length mispredicts and waits for the load);
//   - peeking at the next two codes' bits to prefetch their table entries and window
//     sources: 25% slower (the extra work costs more than the loads it hides);
//   - an entry's position and length in one 8-byte record instead of two tables: no gain;
//   - strings of up to 7 bytes kept inline in an 8-byte table entry, stored without reading
//     the window: 20% slower (the branch on the entry's length cannot be predicted);
//   - a 160 KiB window keeping 96 KiB on a slide, for a better fit in the cache: no better;
//   - separate branches for literals and for entries (literals now come from a fixed area of
//     the window and take the same path): no gain, kept for the simpler loop;
//   - the first sixteen bytes of every entry's string kept in a table (352 KiB) and stored
//     from it, the window read only for longer strings, the new entry's bytes made in a
//     register: 18% slower (the table's loads miss the caches where the window's hit);
//   - an entry's position and length packed in 32 bits, one load instead of two: no gain;
//   - moving an entry's position to its latest copy only when the old one lies more than
//     8 or 32 KiB back, for the cache: 12% slower;
//   - a window of 1 MiB: no better than 512 KiB.
#include <algorithm>
#include <cstring>

#include "codec/bit_field.h"
#include "codec/bit_reader.h"
#include "codec/decoder_state.h"

namespace {

constexpr unsigned WINDOW_SIZE = 1u << 19;    // 512 KiB of recent output
constexpr unsigned LITERALS = 0;              // window[0..256) holds the bytes 0..255
constexpr unsigned OUTPUT_START = 512;        // output begins here, well clear of them
constexpr unsigned HISTORY_KEPT = 1u << 17;   // what a slide keeps: more than a buffer and a string
constexpr unsigned COPY_OVERRUN = 16;         // a copy may write this far past its end
constexpr unsigned ROOM_FOR_CODE = TABLE_SIZE + COPY_OVERRUN;
static_assert(HISTORY_KEPT > 64512u + TABLE_SIZE, "a slide keeps the unwritten output and the last string");
static_assert(WINDOW_SIZE - ROOM_FOR_CODE > HISTORY_KEPT + OUTPUT_START + 64, "a slide makes room for a whole string");

alignas(64) uint8_t window[WINDOW_SIZE + COPY_OVERRUN];
// For every code below next_code of a clean generation: where its string appears in the
// window (literals: in the literal area) and its length.
// A position below 0 means the string has left the window.
int32_t string_pos[TABLE_SIZE];
uint16_t string_len[TABLE_SIZE];

void point_literals_home() {
    for (unsigned c = 0; c < 256; ++c) {
        string_pos[c] = static_cast<int32_t>(LITERALS + c);
        string_len[c] = 1;
    }
}

// Copies len bytes from src to dst where dst - src >= len (the source ends at or before dst);
// may write up to 15 bytes of junk past dst + len, which later output overwrites.
inline void copy_string(uint8_t* dst, const uint8_t* src, unsigned len) {
    if (dst - src >= 16) {
        memcpy(dst, src, 16);
        for (unsigned done = 16; done < len; done += 16) memcpy(dst + done, src + done, 16);
    } else {
        for (unsigned i = 0; i < len; ++i) dst[i] = src[i];
    }
}

// The decoder's moving values, as the general steps and the clean run hand them over.
struct run_state {
    unsigned bb, bu, ip, wp, nc, oc, fc, prev, prev_len, fetched_to;
};
constexpr unsigned NO_CODE = ~0u;

// The common case, in a function of its own so that its few values stay in registers: a
// clean generation, a code whose bits lie in in_buf with four bytes to spare, a literal or
// an entry of the generation still in the window, room for the longest string, and no piece
// of output or checkpoint due after it. It decodes at most `left` codes of WIDTH bits while
// the output stays below wp_end. The bits are taken by their position in in_buf, a 32-bit
// word at a time, and the position is turned back into the word reader's state at the end,
// so the caller enters only while the word being consumed is the one before in_buf[ip] (or
// is used up). Returns the code it read and could not take, for the general steps, or
// NO_CODE when it stopped before reading one.
template <unsigned WIDTH>
__attribute__((noinline)) unsigned run_clean(run_state& s, const uint8_t* ib, unsigned il,
                                             uint16_t* prefix, uint8_t* suffix,
                                             unsigned wp_end, unsigned left) {
    const unsigned ip0 = s.ip;
    unsigned pos = ip0 * 8u - (16u - s.bu);  // bits of in_buf consumed
    // Every code read must leave four bytes to load from: pos + 32 <= il * 8.
    if (pos + 32u > il * 8u) return NO_CODE;
    left = std::min(left, (il * 8u - 32u - pos) / WIDTH + 1u);
    unsigned wp = s.wp, nc = s.nc, oc = s.oc, fc = s.fc, prev = s.prev, prev_len = s.prev_len;
    unsigned stopped_at = NO_CODE;
    while (left != 0 && wp < wp_end) {
        --left;
        unsigned c = bit_field(load_be32(ib + (pos >> 3)), pos & 7u, WIDTH);
        pos += WIDTH;
        uint8_t* const o = window + wp;
        unsigned len;
        if (c < nc) {
            int32_t from = string_pos[c];
            if (from < 0) {
                stopped_at = c;
                break;
            }
            len = string_len[c];
            copy_string(o, window + from, len);
            fc = window[from];
        } else if (c == nc) {
            copy_string(o, window + prev, prev_len);
            o[prev_len] = static_cast<uint8_t>(fc);
            len = prev_len + 1;
        } else {
            stopped_at = c;
            break;
        }
        prefix[nc] = static_cast<uint16_t>(oc);
        suffix[nc] = static_cast<uint8_t>(fc);
        string_pos[nc] = static_cast<int32_t>(prev);
        string_len[nc] = static_cast<uint16_t>(prev_len + 1);
        oc = c;
        prev = wp;
        prev_len = len;
        wp += len;
        ++nc;
    }
    // Back to the word reader: the word holding the last bit read, and the bits used of it.
    int past = static_cast<int>(pos) - static_cast<int>(ip0 * 8u);
    if (past <= 0) {
        s.bu = static_cast<unsigned>(16 + past);
    } else {
        unsigned words = (static_cast<unsigned>(past) - 1u) / 16u;
        s.ip = ip0 + 2u * words + 2u;
        s.bu = static_cast<unsigned>(past) - 16u * words;
        s.bb = load_be16(ib + s.ip - 2);
        s.fetched_to = s.ip;
    }
    s.wp = wp;
    s.nc = nc;
    s.oc = oc;
    s.fc = fc;
    s.prev = prev;
    s.prev_len = prev_len;
    return stopped_at;
}

unsigned run_clean_at(unsigned width, run_state& s, const uint8_t* ib, unsigned il,
                      uint16_t* prefix, uint8_t* suffix, unsigned wp_end, unsigned left) {
    switch (width) {
        case 9: return run_clean<9>(s, ib, il, prefix, suffix, wp_end, left);
        case 10: return run_clean<10>(s, ib, il, prefix, suffix, wp_end, left);
        case 11: return run_clean<11>(s, ib, il, prefix, suffix, wp_end, left);
        case 12: return run_clean<12>(s, ib, il, prefix, suffix, wp_end, left);
        case 13: return run_clean<13>(s, ib, il, prefix, suffix, wp_end, left);
        case 14: return run_clean<14>(s, ib, il, prefix, suffix, wp_end, left);
        default: return run_clean<15>(s, ib, il, prefix, suffix, wp_end, left);
    }
}

}  // namespace

int decode_loop_fast(lzw_state& d, codec_io& io, uint16_t first) {
    const uint8_t* const ib = io.in.buf;
    uint16_t* const prefix = d.prefix_table;
    uint8_t* const suffix = d.suffix_table;
    const unsigned io_size = io.out.size;

    unsigned ip = io.in.pos, il = io.in.len;
    unsigned bb = d.reader.bit_buffer, bu = d.reader.bits_used;
    unsigned width = d.reader.code_width;
    unsigned nc = d.next_code;
    unsigned oc = first, fc = first & 0xFFu;
    unsigned cw = width;  // what the reader's code_width holds in the plain loop here
    // Just past the word the last fast read fetched, 0 when none has since the state was
    // loaded: last_byte is then the byte before it, and is stored only when written back.
    unsigned fetched_to = 0;
    unsigned code, flag, value, count;
    int length;

    // The window: [written, wp) is output not yet handed to the system; prev is where the
    // previous code's string begins and prev_len its length.
    for (unsigned c = 0; c < 256; ++c) window[LITERALS + c] = static_cast<uint8_t>(c);
    point_literals_home();
    memcpy(window + OUTPUT_START, io.out.buf, io.out.pos);
    unsigned written = OUTPUT_START;
    unsigned wp = OUTPUT_START + io.out.pos;
    unsigned prev = wp - 1, prev_len = 1;
    // The first byte is in the window unless a one-byte buffer has already written it out.
    bool clean = first < 256 && io.out.pos > 0;

#define SAVE()                                       \
    do {                                             \
        if (fetched_to != 0) d.reader.last_byte = ib[fetched_to - 1]; \
        fetched_to = 0;                              \
        io.in.pos = static_cast<uint16_t>(ip);          \
        d.reader.bit_buffer = static_cast<uint16_t>(bb);      \
        d.reader.bits_used = static_cast<uint8_t>(bu);        \
        d.reader.code_width = static_cast<uint8_t>(cw);       \
        d.next_code = static_cast<uint16_t>(nc);       \
        d.old_code = static_cast<uint16_t>(oc);        \
        d.first_char = static_cast<uint8_t>(fc);       \
    } while (0)
#define LOAD()                                       \
    do {                                             \
        ip = io.in.pos;                                 \
        il = io.in.len;                                 \
        bb = d.reader.bit_buffer;                             \
        bu = d.reader.bits_used;                              \
    } while (0)
// Reads an n-bit field into dst; leaves for the end of the entry when the input is used up.
// While two unread bytes remain, the field is cut from the current word and the next one
// without a branch; the next word is taken (as read_code would fetch it) only when the field
// reaches into it. Input that has run out leaves the input buffer empty, so that case is never here.
#define READ(n, dst)                                                                     \
    do {                                                                                 \
        unsigned n_ = (n);                                                               \
        cw = n_;                                                                         \
        if (il - ip >= 2) {                                                              \
            unsigned next_ = load_be16(ib + ip);                                         \
            dst = bit_field((bb << 16) | next_, bu, n_);                                 \
            unsigned end_ = bu + n_;                                                     \
            bool fetch_ = end_ > 16;                                                     \
            bb = fetch_ ? next_ : bb;                                                    \
            bu = fetch_ ? end_ - 16u : end_;                                             \
            ip += fetch_ ? 2u : 0u;                                                      \
            fetched_to = fetch_ ? ip : fetched_to;                                       \
        } else {                                                                         \
            SAVE();                                                                      \
            int32_t r_ = read_code(d.reader, io);                                                    \
            LOAD();                                                                      \
            if (r_ == END_OF_INPUT) goto end_of_input;                                   \
            dst = static_cast<unsigned>(r_);                                             \
        }                                                                                \
    } while (0)
// Hands every complete piece of io_size bytes to the owner's write, as put_byte would, and
// stops once a write has failed or the output has passed its limit.
#define WRITE_COMPLETE_PIECES()                                                          \
    do {                                                                                 \
        if (wp - written >= io_size) {                                                   \
            do {                                                                         \
                if (!write_piece(io, window + written, static_cast<uint16_t>(io_size), nullptr, 0)) \
                    goto output_full;                                                    \
                written += io_size;                                                      \
            } while (wp - written >= io_size);                                           \
            if (output_stopped(io)) goto output_full;                                   \
        }                                                                                \
    } while (0)
// Moves the recent output to the front of the window when the next piece might not fit.
#define MAKE_ROOM(room)                                                                  \
    do {                                                                                 \
        if (wp > WINDOW_SIZE - (room)) {                                                 \
            unsigned from_ = (wp - HISTORY_KEPT) & ~63u;                                 \
            unsigned shift_ = from_ - OUTPUT_START;                                      \
            memmove(window + OUTPUT_START, window + from_, wp - from_);                  \
            wp -= shift_;                                                                \
            written -= shift_;                                                           \
            prev -= shift_;                                                              \
            int32_t s_ = static_cast<int32_t>(shift_);                                   \
            unsigned top_ = clean ? nc : 256u;                                           \
            for (unsigned k_ = 0; k_ < top_; ++k_) {                                     \
                int32_t p_ = string_pos[k_] - s_;                                        \
                string_pos[k_] = p_ < static_cast<int32_t>(OUTPUT_START) ? -1 : p_;      \
            }                                                                            \
            for (unsigned c_ = 0; c_ < 256; ++c_)                                        \
                if (string_pos[c_] < 0) string_pos[c_] = static_cast<int32_t>(LITERALS + c_); \
        }                                                                                \
    } while (0)

    for (;;) {
        MAKE_ROOM(ROOM_FOR_CODE);
        if (clean && (bu == 16 || (fetched_to == ip && ip >= 2))) {
            // A code after which a checkpoint follows (it leaves nc + 1 a multiple of 512) is
            // left to the general steps, and so is the code after one that completed a piece.
            run_state s{bb, bu, ip, wp, nc, oc, fc, prev, prev_len, fetched_to};
            unsigned wp_end = std::min(WINDOW_SIZE - ROOM_FOR_CODE + 1, written + io_size);
            unsigned left = 511u - ((nc + 1u) & 511u);
            unsigned stopped_at = run_clean_at(width, s, ib, il, prefix, suffix, wp_end, left);
            bb = s.bb;
            bu = s.bu;
            ip = s.ip;
            wp = s.wp;
            nc = s.nc;
            oc = s.oc;
            fc = s.fc;
            prev = s.prev;
            prev_len = s.prev_len;
            fetched_to = s.fetched_to;
            if (stopped_at != NO_CODE) {
                code = stopped_at;
                cw = width;
                goto dispatch;
            }
            WRITE_COMPLETE_PIECES();
            MAKE_ROOM(ROOM_FOR_CODE);
        }
        READ(width, code);
    dispatch:
        uint8_t* const out = window + wp;
        int32_t at;
        if (clean && code < nc && (at = string_pos[code]) >= 0) {
            // A literal or an entry of this generation: copy its latest occurrence.
            length = string_len[code];
            copy_string(out, window + at, static_cast<unsigned>(length));
            fc = window[at];
            prefix[nc] = static_cast<uint16_t>(oc);
            suffix[nc] = static_cast<uint8_t>(fc);
        } else if (clean && code == nc) {
            // The entry being created: the previous string plus its own first byte.
            suffix[nc] = static_cast<uint8_t>(fc);
            prefix[nc] = static_cast<uint16_t>(oc);
            copy_string(out, window + prev, prev_len);
            out[prev_len] = static_cast<uint8_t>(fc);
            length = static_cast<int>(prev_len) + 1;
        } else if (code < 256) {
            prefix[nc] = static_cast<uint16_t>(oc);
            suffix[nc] = static_cast<uint8_t>(code);
            *out = static_cast<uint8_t>(code);
            length = 1;
            fc = code;
        } else if (code < nc) {
            // The exact walk: a string that has left the window, or a generation that is not
            // clean, where the tables may hold anything.
            prefix[nc] = static_cast<uint16_t>(oc);
            length = expand_string(d, code);
            if (length < 0) goto overflow;
            memcpy(out, d.decode_stack + TABLE_SIZE - length, static_cast<size_t>(length));
            fc = *out;
            suffix[nc] = static_cast<uint8_t>(fc);
            if (clean) string_pos[code] = static_cast<int32_t>(wp);  // back in the window
        } else {
            // Beyond the entry being created (only in a damaged stream), or the entry being
            // created in a generation that is not clean.
            suffix[nc] = static_cast<uint8_t>(fc);
            prefix[nc] = static_cast<uint16_t>(oc);
            clean = false;
            length = expand_string(d, oc);
            if (length < 0) goto overflow;
            memcpy(out, d.decode_stack + TABLE_SIZE - length, static_cast<size_t>(length));
            out[length] = static_cast<uint8_t>(fc);
            ++length;
        }
        if (clean) {
            // The new entry is the previous string followed by this one's first byte, which
            // is exactly where the previous string was output.
            string_pos[nc] = static_cast<int32_t>(prev);
            string_len[nc] = static_cast<uint16_t>(prev_len + 1);
        }
        oc = code;
        prev = wp;
        prev_len = static_cast<unsigned>(length);
        wp += static_cast<unsigned>(length);
        ++nc;
        WRITE_COMPLETE_PIECES();
        if (((nc + 1u) & 511u) != 0) continue;

        // Checkpoint.
        if (((nc + 1u) & 2047u) == 0) show_progress(io, io.in.prev_total + ip);
        READ(1, flag);
        if (flag == 0) {
            READ(2, value);
            if (value == 0) {
                unsigned w = width_after_checkpoint(nc, width);
                if (w != 0) {
                    width = cw = w;
                    continue;
                }
            }
        } else {
            clean = false;  // a reset follows the stored blocks
            for (;;) {
                unsigned skip = 16u - bu;
                cw = skip;
                if (skip != 0) READ(skip, value);
                if (il - ip >= 2) {
                    count = load_be16(ib + ip);
                    ip += 2;
                } else {
                    SAVE();
                    int16_t hi = get_byte(io);
                    int16_t lo = hi == -1 ? -1 : get_byte(io);
                    LOAD();
                    if (lo == -1) goto end_of_input;
                    count = static_cast<unsigned>(hi) * 256u + static_cast<unsigned>(lo);
                }
                while (count > 0) {
                    if (wp == WINDOW_SIZE) {
                        // A reset follows the stored blocks, so no string of the window is
                        // referred to again: only the bytes not yet written need keeping.
                        memmove(window + OUTPUT_START, window + written, wp - written);
                        wp = OUTPUT_START + (wp - written);
                        written = OUTPUT_START;
                        prev = OUTPUT_START;
                        point_literals_home();
                    }
                    if (ip == il) {
                        // The buffer is used up: get_byte refills it and gives the next byte.
                        SAVE();
                        int16_t b = get_byte(io);
                        LOAD();
                        if (b == -1) goto end_of_input;
                        window[wp++] = static_cast<uint8_t>(b);
                        --count;
                    } else {
                        unsigned take = il - ip;
                        if (take > count) take = count;
                        unsigned waiting = wp - written;
                        if (waiting + take >= io_size) {
                            // A piece completes with its last bytes still in io.in.buf: it goes
                            // out from the window and io.in.buf together, so that only the bytes
                            // io.in.buf holds when it runs out are copied. A reset follows the
                            // blocks, so the window need keep nothing.
                            unsigned rest = io_size - waiting;
                            bool stored = write_piece(io, window + written, static_cast<uint16_t>(waiting),
                                                      ib + ip, static_cast<uint16_t>(rest));
                            ip += rest;
                            count -= rest;
                            wp = written = OUTPUT_START;
                            prev = OUTPUT_START;
                            if (!stored || output_stopped(io)) goto output_full;
                            continue;
                        }
                        if (take > WINDOW_SIZE - wp) take = WINDOW_SIZE - wp;
                        memcpy(window + wp, ib + ip, take);
                        ip += take;
                        wp += take;
                        count -= take;
                    }
                    WRITE_COMPLETE_PIECES();
                }
                READ(1, flag);
                if (flag == 0) break;
            }
        }
        // Reset: a new generation with a 9-bit first code.
        nc = FIRST_CODE;
        width = 9;
        READ(9, code);
        oc = code;
        fc = code & 0xFFu;
        clean = code < 256;
        MAKE_ROOM(ROOM_FOR_CODE);
        window[wp] = static_cast<uint8_t>(fc);
        prev = wp;
        prev_len = 1;
        ++wp;
        WRITE_COMPLETE_PIECES();
    }

end_of_input:
output_full:
    SAVE();
    // After a failed write the output is dropped (lzw_expand empties the buffer).
    if (!io.out.write_failed) {
        memcpy(io.out.buf, window + written, wp - written);
        io.out.pos = static_cast<uint16_t>(wp - written);
    }
    return DECODE_END;
overflow:
    SAVE();
    memcpy(io.out.buf, window + written, wp - written);
    io.out.pos = static_cast<uint16_t>(wp - written);
    return EXPAND_OVERFLOW;

#undef SAVE
#undef LOAD
#undef READ
#undef WRITE_COMPLETE_PIECES
#undef MAKE_ROOM
}
