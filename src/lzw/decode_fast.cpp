// The fast decode loop. It follows exactly the steps of the plain loop in expand.cpp, but
// works on the channel buffers directly:
//   - a code is taken straight from in_buf, a word at a time, while two unread bytes remain;
//   - a string is stored straight into out_buf when it fits without filling the buffer;
//   - a stored block is copied in one move when it lies wholly in the unread input and fits
//     into out_buf without filling it.
// Everything else (a refill, a full output buffer, the end of the input) goes through
// read_code, get_byte and put_byte, with the state written back before and reloaded after.
//
// On entry: the tables are taken, the first code has been read and output, next_code is 256
// and code_width 9. On exit every global of the reader, the decoder and both channels holds
// exactly what the plain loop would have left there.
#include <cstring>

#include "control/memory.h"
#include "extract/channels.h"
#include "lzw/bit_reader.h"
#include "lzw/decoder_state.h"

int decode_loop_fast(uint16_t first) {
    const uint8_t* const ib = in_buf;
    uint8_t* const ob = out_buf;
    uint16_t* const prefix = prefix_table;
    uint8_t* const suffix = suffix_table;
    const unsigned out_size = io_buffer_size;

    unsigned ip = in_pos, il = in_len, op = out_pos;
    unsigned bb = bit_buffer, bu = bits_used;
    bool ran_out = last_byte == -1;
    unsigned width = code_width;
    unsigned nc = next_code;
    unsigned oc = first, fc = first & 0xFFu;
    unsigned cw = width;  // what code_width holds in the plain loop at this point
    unsigned code, flag, value, count;
    int length;

#define SAVE()                                       \
    do {                                             \
        in_pos = static_cast<uint16_t>(ip);          \
        out_pos = static_cast<uint16_t>(op);         \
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
        op = out_pos;                                \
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
// Outputs length bytes from p.
#define EMIT(p, len)                                                                     \
    do {                                                                                 \
        const uint8_t* p_ = (p);                                                         \
        unsigned len_ = static_cast<unsigned>(len);                                      \
        if (op + len_ < out_size) {                                                      \
            memcpy(ob + op, p_, len_);                                                   \
            op += len_;                                                                  \
        } else {                                                                         \
            out_pos = static_cast<uint16_t>(op);                                         \
            for (unsigned i_ = 0; i_ < len_; ++i_) put_byte(p_[i_]);                     \
            op = out_pos;                                                                \
        }                                                                                \
    } while (0)
#define EMIT1(byte)                                                                      \
    do {                                                                                 \
        if (op + 1 < out_size) {                                                         \
            ob[op++] = static_cast<uint8_t>(byte);                                       \
        } else {                                                                         \
            out_pos = static_cast<uint16_t>(op);                                         \
            put_byte(static_cast<int>(byte));                                            \
            op = out_pos;                                                                \
        }                                                                                \
    } while (0)

    for (;;) {
        READ(width, code);
        if (code < 256) {
            prefix[nc] = static_cast<uint16_t>(oc);
            suffix[nc] = static_cast<uint8_t>(code);
            EMIT1(code);
            oc = fc = code;
        } else if (code < nc) {
            prefix[nc] = static_cast<uint16_t>(oc);
            length = expand_string(code);
            if (length < 0) goto overflow;
            fc = decode_stack[TABLE_SIZE - length];
            suffix[nc] = static_cast<uint8_t>(fc);
            EMIT(decode_stack + TABLE_SIZE - length, length);
            oc = code;
        } else {
            // code == nc: the entry being created; above it only in a damaged stream.
            suffix[nc] = static_cast<uint8_t>(fc);
            prefix[nc] = static_cast<uint16_t>(oc);
            length = expand_string(oc);
            if (length < 0) goto overflow;
            EMIT(decode_stack + TABLE_SIZE - length, length);
            EMIT1(fc);
            oc = code;
        }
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
                if (count <= il - ip && op + count < out_size) {
                    memcpy(ob + op, ib + ip, count);
                    ip += count;
                    op += count;
                } else {
                    SAVE();
                    bool ended = false;
                    for (unsigned i = 0; i < count; ++i) {
                        int16_t b = get_byte();
                        if (b == -1) {
                            ended = true;
                            break;
                        }
                        put_byte(b);
                    }
                    LOAD();
                    if (ended) goto end_of_input;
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
        EMIT1(fc);
    }

end_of_input:
    SAVE();
    return DECODE_END;
overflow:
    SAVE();
    return EXPAND_OVERFLOW;

#undef SAVE
#undef LOAD
#undef READ
#undef EMIT
#undef EMIT1
}
