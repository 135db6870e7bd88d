// lzw_expand and the plain decode loop, which follows the stream's rules one step at a time
// and is the reference the fast path is tested against.
#include <cstring>

#include "codec/bit_reader.h"
#include "codec/codec_memory.h"
#include "codec/decoder_state.h"
#include "codec/parallel_decode.h"

void show_progress(codec_io& io, uint32_t consumed) {
    if (io.sink.show_progress == nullptr || io.in.limit == 0) return;
    io.sink.show_progress(io.sink.owner, lzw_rules::progress_percent(consumed, io.in.limit));
}

namespace {

// The plain steps: every byte through get_byte and put_byte, every field through read_code.
struct plain_decoder {
    lzw_state& d;
    codec_io& io;

    int32_t read(unsigned width) {
        d.reader.code_width = static_cast<uint8_t>(width);
        return read_code(d.reader, io);
    }

    void output_stack(int length) {
        plat::far_cbytes p = d.decode_stack + TABLE_SIZE - length;
        for (int i = 0; i < length; ++i) put_byte(io, p[i]);
    }

    // Starts a new generation: the next field is a 9-bit first code.
    int reset_generation() {
        d.next_code = FIRST_CODE;
        int32_t k = read(lzw_rules::FIRST_WIDTH);
        if (k == END_OF_INPUT) return DECODE_END;
        d.old_code = static_cast<uint16_t>(k);
        d.first_char = static_cast<uint8_t>(k);
        put_byte(io, k & 0xFF);
        return output_stopped(io) ? DECODE_END : 0;
    }

    // The control bits after a code that left next_code + 1 a multiple of 512.
    int checkpoint() {
        if (lzw_rules::shows_progress(d.next_code)) show_progress(io, io.in.prev_total + io.in.pos);
        int32_t flag = read(lzw_rules::FLAG_BITS);
        if (flag == END_OF_INPUT) return DECODE_END;
        if (flag == 0) {
            int32_t value = read(lzw_rules::VALUE_BITS);
            if (value == END_OF_INPUT) return DECODE_END;
            if (value != 0) return reset_generation();
            unsigned width = lzw_rules::width_after_checkpoint(d.next_code);
            if (width == 0) return reset_generation();
            d.reader.code_width = static_cast<uint8_t>(width);
            return 0;
        }
        for (;;) {
            // A stored block starts at the byte after the current word.
            unsigned skip = 16u - d.reader.bits_used;
            d.reader.code_width = static_cast<uint8_t>(skip);
            if (skip != 0 && read(skip) == END_OF_INPUT) return DECODE_END;
            int16_t hi = get_byte(io);
            if (hi == -1) return DECODE_END;
            int16_t lo = get_byte(io);
            if (lo == -1) return DECODE_END;
            unsigned count = static_cast<unsigned>(hi) * 256u + static_cast<unsigned>(lo);
            for (unsigned i = 0; i < count; ++i) {
                int16_t b = get_byte(io);
                if (b == -1) return DECODE_END;
                put_byte(io, b);
                if (output_stopped(io)) return DECODE_END;
            }
            flag = read(lzw_rules::FLAG_BITS);
            if (flag == END_OF_INPUT) return DECODE_END;
            if (flag == 0) return reset_generation();
        }
    }

    int run(uint16_t first) {
        d.old_code = first;
        d.first_char = static_cast<uint8_t>(first);
        for (;;) {
            int32_t read_value = read_code(d.reader, io);
            if (read_value == END_OF_INPUT) return DECODE_END;
            unsigned code = static_cast<unsigned>(read_value);
            uint16_t next = d.next_code;
            if (code < 256) {
                d.prefix_table[next] = d.old_code;
                d.suffix_table[next] = static_cast<uint8_t>(code);
                put_byte(io, static_cast<int>(code));
                d.old_code = static_cast<uint16_t>(code);
                d.first_char = static_cast<uint8_t>(code);
            } else if (code < next) {
                d.prefix_table[next] = d.old_code;
                int length = expand_string(d, code);
                if (length < 0) return EXPAND_OVERFLOW;
                uint8_t first_byte = d.decode_stack[TABLE_SIZE - length];
                d.suffix_table[next] = first_byte;
                d.first_char = first_byte;
                output_stack(length);
                d.old_code = static_cast<uint16_t>(code);
            } else {
                // The code names the entry being created (or lies beyond it, in a damaged
                // stream): its string is that of old_code followed by old_code's first byte.
                d.suffix_table[next] = d.first_char;
                d.prefix_table[next] = d.old_code;
                int length = expand_string(d, d.old_code);
                if (length < 0) return EXPAND_OVERFLOW;
                output_stack(length);
                put_byte(io, d.first_char);
                d.old_code = static_cast<uint16_t>(code);
            }
            ++d.next_code;
            if (output_stopped(io)) return DECODE_END;
            if (lzw_rules::is_checkpoint(d.next_code)) {
                int r = checkpoint();
                if (r != 0) return r;
            }
        }
    }
};

}  // namespace

int decode_generations(lzw_state& d, codec_io& io) {
    d.next_code = FIRST_CODE;
    d.reader.code_width = lzw_rules::FIRST_WIDTH;
    int32_t k = read_code(d.reader, io);
    if (k == END_OF_INPUT) return DECODE_END;
    put_byte(io, k & 0xFF);
    if (output_stopped(io)) return DECODE_END;
#if ZAF_DECODER_PLAIN_ONLY
    // A build with no room for the fast loop's workspace (the DOS stub) has these steps only.
    return plain_decoder{d, io}.run(static_cast<uint16_t>(k));
#else
    return io.plain_only ? plain_decoder{d, io}.run(static_cast<uint16_t>(k))
                         : decode_loop_fast(d, io, static_cast<uint16_t>(k));
#endif
}

int16_t lzw_expand(decode_context& ctx, codec_io& io) {
    lzw_state state;
    return lzw_expand(ctx, io, state);
}

int16_t lzw_expand(decode_context& ctx, codec_io& io, lzw_state& d) {
    d.work = ctx.work;
    int16_t result = EXPAND_OK;
    d.prefix_table = static_cast<uint16_t*>(codec_take(ctx, MEMORY_NEAR, PREFIX_TABLE_BYTES));
    if (d.prefix_table == nullptr) return EXPAND_NO_MEMORY;
    d.suffix_table = codec_take_arena(ctx, TABLE_SIZE);
    if (d.suffix_table == nullptr) {
        codec_give_back(ctx, MEMORY_NEAR, d.prefix_table, PREFIX_TABLE_BYTES);
        return EXPAND_NO_MEMORY;
    }
    d.decode_stack = codec_take_arena(ctx, TABLE_SIZE);
    if (d.decode_stack == nullptr) {
        codec_give_back_arena(ctx, TABLE_SIZE);
        codec_give_back(ctx, MEMORY_NEAR, d.prefix_table, PREFIX_TABLE_BYTES);
        return EXPAND_NO_MEMORY;
    }
    // Entries a damaged stream reaches before they were written read as zero, so that such a
    // stream decodes the same way on every run.
    memset(d.prefix_table, 0, PREFIX_TABLE_BYTES);

    d.reader.bit_buffer = 0;
    d.reader.bits_used = 16;
    io.in.crc = 0;

    int r = parallel_wanted(ctx, io) ? decode_parallel(ctx, d, io) : decode_generations(d, io);
    if (r == EXPAND_OVERFLOW) result = EXPAND_OVERFLOW;
    // A decoder that stopped before the end of its input leaves no unread byte of this entry
    // for the next one.
    if (r == EXPAND_OVERFLOW || output_stopped(io)) {
        io.in.pos = 0;
        io.in.len = 0;
    }
    // The run ends on a failed write: what waits in the output buffer is dropped.
    if (io.out.write_failed) {
        io.out.pos = 0;
        result = EXPAND_WRITE_FAILED;
    }

    codec_give_back_arena(ctx, TABLE_SIZE);  // the decode stack
    codec_give_back_arena(ctx, TABLE_SIZE);  // the suffix table
    codec_give_back(ctx, MEMORY_NEAR, d.prefix_table, PREFIX_TABLE_BYTES);
    return result;
}
