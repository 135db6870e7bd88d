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
//   - A stored block is copied from in_buf into the window in as few moves as the buffer
//     refills allow.
//
// On entry: the tables are taken, the first code has been read and output through put_byte
// (it waits in out_buf), next_code is 256 and code_width 9. On exit every global of the
// reader, the decoder and both channels holds what the plain loop would have left there.
//
// Tried and measured slower: (none yet)
#include <cstring>

#include "control/memory.h"
#include "extract/channels.h"
#include "lzw/bit_reader.h"
#include "lzw/decoder_state.h"

namespace {

constexpr unsigned WINDOW_SIZE = 1u << 18;    // 256 KiB of recent output
constexpr unsigned HISTORY_KEPT = 1u << 17;   // what a slide keeps: more than a buffer and a string
constexpr unsigned COPY_OVERRUN = 16;         // a copy may write this far past its end
constexpr unsigned ROOM_FOR_CODE = TABLE_SIZE + COPY_OVERRUN;
static_assert(HISTORY_KEPT > 64512u + TABLE_SIZE, "a slide keeps the unwritten output and the last string");
static_assert(WINDOW_SIZE - ROOM_FOR_CODE > HISTORY_KEPT, "a slide makes room for a whole string");

alignas(64) uint8_t window[WINDOW_SIZE + COPY_OVERRUN];
int32_t string_pos[TABLE_SIZE];    // window offset of the entry's latest occurrence; < 0: gone
uint16_t string_len[TABLE_SIZE];

// Copies len bytes from src to dst where the source ends at or before dst; may write up to
// 15 bytes of junk past dst + len, which the next output overwrites.
inline void copy_string(uint8_t* dst, const uint8_t* src, unsigned len) {
    if (dst - src >= 16) {
        do {
            memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (len > 16 && (len -= 16, true));
    } else {
        for (unsigned i = 0; i < len; ++i) dst[i] = src[i];
    }
}

}  // namespace

int decode_loop_fast(uint16_t first) {
    const uint8_t* const ib = in_buf;
    uint16_t* const prefix = prefix_table;
    uint8_t* const suffix = suffix_table;
    const unsigned io_size = io_buffer_size;

    unsigned ip = in_pos, il = in_len;
    unsigned bb = bit_buffer, bu = bits_used;
    bool ran_out = last_byte == -1;
    unsigned width = code_width;
    unsigned nc = next_code;
    unsigned oc = first, fc = first & 0xFFu;
    unsigned cw = width;  // what code_width holds in the plain loop at this point
    unsigned code, flag, value, count;
    int length;

    // The window: [written, wp) is output not yet handed to the system; prev is where the
    // previous code's string begins and prev_len its length.
    memcpy(window, out_buf, out_pos);
    unsigned written = 0;
    unsigned wp = out_pos;
    unsigned prev = wp - 1, prev_len = 1;
    // The first byte is in the window unless a one-byte buffer has already written it out.
    bool clean = first < 256 && wp > 0;

#define SAVE()                                       \
    do {                                             \
        in_pos = static_cast<uint16_t>(ip);          \
        bit_buffer = static_cast<uint16_t>(bb);      \
        bits_used = static_cast<uint8_t>(bu);        \
        code_width = static_cast<uint8_t>(cw);       \
        next_code = static_cast<uint16_t>(nc);       \
        old_code = static_cast<uint16_t>(oc);        \
        first_char = static_cast<uint8_t>(fc);       \
    } while (0)
#define LOAD()                                       \
    do {                                             \
        ip = in_pos;                                 \
        il = in_len;                                 \
        bb = bit_buffer;                             \
        bu = bits_used;                              \
        ran_out = last_byte == -1;                   \
    } while (0)
// Reads an n-bit field into dst; leaves for the end of the entry when the input is used up.
#define READ(n, dst)                                                                     \
    do {                                                                                 \
        unsigned n_ = (n);                                                               \
        cw = n_;                                                                         \
        if (16u - bu >= n_) {                                                            \
            if (ran_out) goto end_of_input;                                              \
            bu += n_;                                                                    \
            dst = (bb >> (16u - bu)) & ((1u << n_) - 1u);                                \
        } else if (il - ip >= 2) {                                                       \
            unsigned hi_ = bu == 16 ? 0u : ((bb << bu) & 0xFFFFu) >> (16u - n_);         \
            bb = (static_cast<unsigned>(ib[ip]) << 8) | ib[ip + 1];                      \
            last_byte = ib[ip + 1];                                                      \
            ip += 2;                                                                     \
            bu = bu + n_ - 16u;                                                          \
            dst = hi_ | (bb >> (16u - bu));                                              \
        } else {                                                                         \
            SAVE();                                                                      \
            int32_t r_ = read_code();                                                    \
            LOAD();                                                                      \
            if (r_ == END_OF_INPUT) goto end_of_input;                                   \
            dst = static_cast<unsigned>(r_);                                             \
        }                                                                                \
    } while (0)
// Hands every complete piece of io_size bytes to the system, as put_byte would.
#define WRITE_COMPLETE_PIECES()                                                          \
    do {                                                                                 \
        while (wp - written >= io_size) {                                                \
            write_block(out_handle, window + written, static_cast<uint16_t>(io_size));   \
            out_total += io_size;                                                        \
            written += io_size;                                                          \
        }                                                                                \
    } while (0)
// Moves the recent output to the front of the window when the next code might not fit.
#define MAKE_ROOM(room)                                                                  \
    do {                                                                                 \
        if (wp > WINDOW_SIZE - (room)) {                                                 \
            unsigned shift_ = (wp - HISTORY_KEPT) & ~63u;                                \
            memmove(window, window + shift_, wp - shift_);                               \
            wp -= shift_;                                                                \
            written -= shift_;                                                           \
            prev -= shift_;                                                              \
            if (clean) {                                                                 \
                int32_t s_ = static_cast<int32_t>(shift_);                               \
                for (unsigned k_ = FIRST_CODE; k_ < nc; ++k_) {                          \
                    int32_t p_ = string_pos[k_] - s_;                                    \
                    string_pos[k_] = p_ < 0 ? -1 : p_;                                   \
                }                                                                        \
            }                                                                            \
        }                                                                                \
    } while (0)

    for (;;) {
        MAKE_ROOM(ROOM_FOR_CODE);
        READ(width, code);
        uint8_t* const out = window + wp;
        if (code < 256) {
            prefix[nc] = static_cast<uint16_t>(oc);
            suffix[nc] = static_cast<uint8_t>(code);
            *out = static_cast<uint8_t>(code);
            length = 1;
            fc = code;
        } else if (code < nc) {
            prefix[nc] = static_cast<uint16_t>(oc);
            int32_t at = clean ? string_pos[code] : -1;
            if (at >= 0) {
                length = string_len[code];
                copy_string(out, window + at, static_cast<unsigned>(length));
            } else {
                length = expand_string(code);
                if (length < 0) goto overflow;
                memcpy(out, decode_stack + TABLE_SIZE - length, static_cast<size_t>(length));
            }
            fc = *out;
            suffix[nc] = static_cast<uint8_t>(fc);
            if (clean) string_pos[code] = static_cast<int32_t>(wp);
        } else {
            // code == nc: the entry being created, whose string is the previous string plus
            // its own first byte. Beyond nc only in a damaged stream, which ends the
            // generation's cleanliness.
            suffix[nc] = static_cast<uint8_t>(fc);
            prefix[nc] = static_cast<uint16_t>(oc);
            if (code != nc) clean = false;
            if (clean) {
                copy_string(out, window + prev, prev_len);
                out[prev_len] = static_cast<uint8_t>(fc);
                length = static_cast<int>(prev_len) + 1;
            } else {
                length = expand_string(oc);
                if (length < 0) goto overflow;
                memcpy(out, decode_stack + TABLE_SIZE - length, static_cast<size_t>(length));
                out[length] = static_cast<uint8_t>(fc);
                ++length;
            }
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
        WRITE_COMPLETE_PIECES();
        ++nc;
        if (((nc + 1u) & 511u) != 0) continue;

        // Checkpoint.
        if (((nc + 1u) & 2047u) == 0) show_progress(in_prev_total + ip);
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
                    count = (static_cast<unsigned>(ib[ip]) << 8) | ib[ip + 1];
                    ip += 2;
                } else {
                    SAVE();
                    int16_t hi = get_byte();
                    int16_t lo = hi == -1 ? -1 : get_byte();
                    LOAD();
                    if (lo == -1) goto end_of_input;
                    count = static_cast<unsigned>(hi) * 256u + static_cast<unsigned>(lo);
                }
                while (count > 0) {
                    MAKE_ROOM(COPY_OVERRUN + 1);
                    if (ip == il) {
                        // The buffer is used up: get_byte refills it and gives the next byte.
                        SAVE();
                        int16_t b = get_byte();
                        LOAD();
                        if (b == -1) goto end_of_input;
                        window[wp++] = static_cast<uint8_t>(b);
                        --count;
                    } else {
                        unsigned take = il - ip;
                        if (take > count) take = count;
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
    SAVE();
    memcpy(out_buf, window + written, wp - written);
    out_pos = static_cast<uint16_t>(wp - written);
    return DECODE_END;
overflow:
    SAVE();
    memcpy(out_buf, window + written, wp - written);
    out_pos = static_cast<uint16_t>(wp - written);
    return EXPAND_OVERFLOW;

#undef SAVE
#undef LOAD
#undef READ
#undef WRITE_COMPLETE_PIECES
#undef MAKE_ROOM
}
