// lzw_expand and the plain decode loop, which follows the stream's rules one step at a time
// and is the reference the fast path is tested against.
#include <cstring>

#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/bit_reader.h"
#include "codec/crc16.h"
#include "codec/decoder_state.h"
#include "extract/channels.h"

uint16_t* prefix_table = nullptr;
uint8_t* suffix_table = nullptr;
uint8_t* decode_stack = nullptr;
uint16_t next_code = FIRST_CODE;
uint16_t old_code = 0;
uint8_t first_char = 0;
byte_sink decoder_sink = nullptr;
bool lzw_plain_only = false;

void show_progress(uint32_t consumed) {
    if (in_limit == 0) return;
    uint32_t percent = consumed * 100u / in_limit;
    say(progress_stream, msg::PROGRESS, static_cast<int>(static_cast<int16_t>(percent)));
}

namespace {

void output_stack(int length) {
    const uint8_t* p = decode_stack + TABLE_SIZE - length;
    for (int i = 0; i < length; ++i) decoder_sink(p[i]);
}

// Starts a new generation: the next field is a 9-bit first code.
int reset_generation() {
    next_code = FIRST_CODE;
    code_width = 9;
    int32_t k = read_code();
    if (k == END_OF_INPUT) return DECODE_END;
    old_code = static_cast<uint16_t>(k);
    first_char = static_cast<uint8_t>(k);
    decoder_sink(k & 0xFF);
    return output_over_limit() ? DECODE_END : 0;
}

// The control bits after a code that left next_code + 1 a multiple of 512.
int checkpoint() {
    if (((next_code + 1u) & 2047u) == 0) show_progress(in_prev_total + in_pos);
    uint8_t saved_width = code_width;
    code_width = 1;
    int32_t flag = read_code();
    if (flag == END_OF_INPUT) return DECODE_END;
    if (flag == 0) {
        code_width = 2;
        int32_t value = read_code();
        if (value == END_OF_INPUT) return DECODE_END;
        if (value != 0) return reset_generation();
        unsigned width = width_after_checkpoint(next_code, saved_width);
        if (width == 0) return reset_generation();
        code_width = static_cast<uint8_t>(width);
        return 0;
    }
    for (;;) {
        // A stored block starts at the byte after the current word.
        code_width = static_cast<uint8_t>(16 - bits_used);
        if (code_width != 0 && read_code() == END_OF_INPUT) return DECODE_END;
        int16_t hi = reader_source();
        if (hi == -1) return DECODE_END;
        int16_t lo = reader_source();
        if (lo == -1) return DECODE_END;
        unsigned count = static_cast<unsigned>(hi) * 256u + static_cast<unsigned>(lo);
        for (unsigned i = 0; i < count; ++i) {
            int16_t b = reader_source();
            if (b == -1) return DECODE_END;
            decoder_sink(b);
            if (output_over_limit()) return DECODE_END;
        }
        code_width = 1;
        flag = read_code();
        if (flag == END_OF_INPUT) return DECODE_END;
        if (flag == 0) return reset_generation();
    }
}

int decode_loop_plain(uint16_t first) {
    old_code = first;
    first_char = static_cast<uint8_t>(first);
    for (;;) {
        int32_t read = read_code();
        if (read == END_OF_INPUT) return DECODE_END;
        unsigned code = static_cast<unsigned>(read);
        if (code < 256) {
            prefix_table[next_code] = old_code;
            suffix_table[next_code] = static_cast<uint8_t>(code);
            decoder_sink(static_cast<int>(code));
            old_code = static_cast<uint16_t>(code);
            first_char = static_cast<uint8_t>(code);
        } else if (code < next_code) {
            prefix_table[next_code] = old_code;
            int length = expand_string(code);
            if (length < 0) return EXPAND_OVERFLOW;
            uint8_t first_byte = decode_stack[TABLE_SIZE - length];
            suffix_table[next_code] = first_byte;
            first_char = first_byte;
            output_stack(length);
            old_code = static_cast<uint16_t>(code);
        } else {
            // The code names the entry being created (or lies beyond it, in a damaged
            // stream): its string is that of old_code followed by old_code's first byte.
            suffix_table[next_code] = first_char;
            prefix_table[next_code] = old_code;
            int length = expand_string(old_code);
            if (length < 0) return EXPAND_OVERFLOW;
            output_stack(length);
            decoder_sink(first_char);
            old_code = static_cast<uint16_t>(code);
        }
        ++next_code;
        if (output_over_limit()) return DECODE_END;
        if (((next_code + 1u) & 511u) == 0) {
            int r = checkpoint();
            if (r != 0) return r;
        }
    }
}

}  // namespace

int16_t lzw_expand(byte_source source, byte_sink sink) {
    int16_t result = EXPAND_OK;
    prefix_table = static_cast<uint16_t*>(plat::near_alloc(PREFIX_TABLE_BYTES));
    if (prefix_table == nullptr) return EXPAND_NO_MEMORY;
    suffix_table = arena_alloc(TABLE_SIZE);
    if (suffix_table == nullptr) {
        plat::near_free(prefix_table);
        return EXPAND_NO_MEMORY;
    }
    decode_stack = arena_alloc(TABLE_SIZE);
    if (decode_stack == nullptr) {
        arena_release(TABLE_SIZE);
        plat::near_free(prefix_table);
        return EXPAND_NO_MEMORY;
    }
    // Entries a damaged stream reaches before they were written read as zero, so that such a
    // stream decodes the same way on every run.
    memset(prefix_table, 0, PREFIX_TABLE_BYTES);

    reader_source = source;
    decoder_sink = sink;
    bit_buffer = 0;
    bits_used = 16;
    running_crc = 0;

    next_code = FIRST_CODE;
    code_width = 9;
    int32_t k = read_code();
    if (k != END_OF_INPUT) {
        sink(k & 0xFF);
        bool fast = !lzw_plain_only && source == get_byte && sink == put_byte;
        int r = output_over_limit() ? DECODE_END
                : fast ? decode_loop_fast(static_cast<uint16_t>(k))
                       : decode_loop_plain(static_cast<uint16_t>(k));
        if (r == EXPAND_OVERFLOW) result = EXPAND_OVERFLOW;
        // A decoder that stopped before the end of its input leaves no unread byte of this
        // entry for the next one.
        if (r == EXPAND_OVERFLOW || output_over_limit()) {
            in_pos = 0;
            in_len = 0;
        }
    }

    arena_release(TABLE_SIZE);
    arena_release(TABLE_SIZE);
    plat::near_free(prefix_table);
    return result;
}
