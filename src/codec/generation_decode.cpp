// One generation decoded on its own by the fast loop: its codes between two checkpoints in one
// run of the clean loop each, its checkpoints (flag 0 and value 0 within a generation) stepped
// over here.
#include "codec/generation_decode.h"

#include "codec/bit_cursor.h"
#include "codec/decoder_state.h"

generation_result decode_generation(const stream_segment& g, const uint8_t* in, unsigned in_len, unsigned first_bit,
                                    const fast_tables& t, unsigned out_stop) {
    generation_result r{};
    r.outcome = GENERATION_NOT_CLEAN;
    unsigned bit = first_bit;
    unsigned first = field_at(in, bit, lzw_rules::FIRST_WIDTH);
    bit += lzw_rules::FIRST_WIDTH;
    if (first > 255) return r;
    moving_state s{};
    s.out_end = FAST_OUTPUT_START + 1;
    t.work->window[FAST_OUTPUT_START] = static_cast<uint8_t>(first);
    s.next_code = FIRST_CODE;
    s.old_code = s.first_char = first;
    s.prev_start = FAST_OUTPUT_START;
    s.prev_len = 1;
    unsigned width = lzw_rules::FIRST_WIDTH;
    uint32_t codes = 1;
    while (codes < g.codes) {
        // The clean loop runs to the code after which the next checkpoint comes.
        unsigned to_checkpoint = lzw_rules::codes_to_checkpoint(s.next_code);
        unsigned run = g.codes - codes < to_checkpoint ? g.codes - codes : to_checkpoint;
        // The word form of the position: in the run's buffer, words start at its first byte.
        s.in_pos = (bit + 15u) / 16u * 2u;
        s.bits_used = 16u - (s.in_pos * 8u - bit);
        unsigned before = s.next_code;
        if (run_clean_codes(width, s, t, in, in_len, out_stop, run) != NO_CODE) return r;
        codes += s.next_code - before;
        bit = position_of(bit_cursor{s.word, s.bits_used}, s.in_pos);
        if (s.next_code - before < run) {
            r.outcome = GENERATION_TOO_LARGE;
            return r;
        }
        if (!lzw_rules::is_checkpoint(s.next_code)) continue;
        if (lzw_rules::shows_progress(s.next_code) && r.progress_count < MAX_PROGRESS_POINTS)
            r.progress_output[r.progress_count++] = s.out_end - FAST_OUTPUT_START;
        if (codes < g.codes) {
            // A checkpoint within the generation: flag 0 and value 0, the codes go on.
            bit += lzw_rules::FLAG_BITS + lzw_rules::VALUE_BITS;
            width = lzw_rules::width_after_checkpoint(s.next_code);
        }
    }
    r.outcome = GENERATION_CLEAN;
    r.output = s.out_end - FAST_OUTPUT_START;
    r.old_code = static_cast<uint16_t>(s.old_code);
    r.first_char = static_cast<uint8_t>(s.first_char);
    return r;
}
