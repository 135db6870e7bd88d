// The decoder against hand-written code streams: one table of cases, each run through the
// plain steps, the fast path and a source and sink of the test's own, with input and output
// buffers from 2 bytes up to the largest size.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_writer.h"
#include "codec/crc16.h"
#include "decoder_run.h"
#include "stream_builder.h"

namespace {

using testkit::code_writer;
using testkit::decode_outcome;
using testkit::decode_path;
using testkit::stream_builder;
using bytes = std::vector<uint8_t>;

// What memory the decoder finds when it starts.
enum class memory_case {
    ample,
    near_cap_45056,        // the near heap gives exactly the prefix table
    near_cap_45055,        // one byte short of the prefix table
    arena_short_suffix,    // the arena cannot hold the suffix table
    arena_short_stack,     // the arena holds the suffix table but not the decode stack
};

struct decode_row {
    std::string name;
    bytes stream;
    bytes expected;
    int16_t result;
    memory_case memory = memory_case::ample;
};

// One field of a hand-written stream.
struct field {
    enum kind_t { code, raw } kind;
    unsigned value;   // code: the value
    unsigned width;   // code: the width
    bytes data;       // raw: the bytes
};
field C(unsigned value, unsigned width) { return {field::code, value, width, {}}; }
field R(const bytes& data) { return {field::raw, 0, 0, data}; }

void write_fields(code_writer& w, const std::vector<field>& fields) {
    for (const field& f : fields) {
        if (f.kind == field::code) w.field(f.value, f.width);
        else w.raw(f.data);
    }
}

decode_row row(std::string name, const std::vector<field>& fields, bytes expected, int16_t result,
               memory_case memory = memory_case::ample) {
    code_writer w;
    write_fields(w, fields);
    return {std::move(name), w.bytes(), std::move(expected), result, memory};
}

bytes repeat(uint8_t b, size_t n) { return bytes(n, b); }

bytes concat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Random codes up to the next checkpoint.
void fill_to_checkpoint(stream_builder& b, std::mt19937& rng) {
    while (!b.checkpoint_due()) b.random_codes(rng, 1);
}

// One generation from its first code up to next_code 16383, going on at every checkpoint: the
// codes that follow are 15 bits wide.
void reach_width_15(stream_builder& b, std::mt19937& rng) {
    while (b.next_code() < 16383 || b.needs_first_code()) {
        fill_to_checkpoint(b, rng);
        b.go_on();
    }
}

// Checkpoint after 256 codes with value v; the next generation's first 256 codes (first code
// included) end in a checkpoint with a stored block; then a short third generation. A decoder
// that went on instead of resetting would read the second generation's codes 10 bits wide and
// meet its next checkpoint 512 codes later.
decode_row checkpoint_value_resets(unsigned v) {
    std::mt19937 rng(100 + v);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    b.reset(v);
    fill_to_checkpoint(b, rng);
    if (b.generation_codes() != 256) throw std::logic_error("checkpoint not 256 codes after the reset");
    b.stored_blocks({{0x11, 0x22, 0x33}});
    b.random_codes(rng, 5);
    return {"checkpoint_value_" + std::to_string(v) + "_resets_at_once", b.bytes(), b.expected, EXPAND_OK};
}

decode_row reset_first_code_above_255() {
    std::mt19937 rng(7);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    b.reset(1);
    b.writer.field(0x1C3, 9);  // first code of the new generation, above 255
    return {"first_code_after_reset_above_255_gives_low_byte", b.bytes(), concat(b.expected, {0xC3}), EXPAND_OK};
}

// A first code above 255 after a reset: its low byte is output, and the entry being made next
// expands the old entry of that number, left in the tables by the generation before.
decode_row reset_first_code_above_255_reaches_old_entry() {
    std::mt19937 rng(8);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    std::string old_entry = b.entry_string(0x1C3);
    b.reset(2);
    b.writer.field(0x1C3, 9);  // first code: outputs 0xC3, old_code 451
    b.writer.field(256, 9);    // the entry being made: string of 451, then 0xC3
    b.writer.field(256, 9);    // now a known entry: the same bytes again
    bytes expected = concat(b.expected, {0xC3});
    for (int i = 0; i < 2; ++i) {
        expected.insert(expected.end(), old_entry.begin(), old_entry.end());
        expected.push_back(0xC3);
    }
    return {"first_code_after_reset_above_255_expands_old_entry", b.bytes(), expected, EXPAND_OK};
}

decode_row widen_at_511() {
    std::mt19937 rng(11);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    b.go_on();  // next_code 511: the codes become 10 bits wide
    b.random_codes(rng, 300);
    return {"flag_0_value_0_at_511_widens_to_10_bits", b.bytes(), b.expected, EXPAND_OK};
}

decode_row full_generation() {
    std::mt19937 rng(12);
    stream_builder b;
    for (;;) {
        fill_to_checkpoint(b, rng);
        bool full = b.next_code() == 22527;
        b.go_on();
        if (full) break;
    }
    if (!b.needs_first_code()) throw std::logic_error("no reset at 22527");
    b.random_codes(rng, 40);  // a new generation, 9-bit codes again
    return {"widths_9_to_15_then_value_0_at_22527_resets", b.bytes(), b.expected, EXPAND_OK};
}

decode_row stored_chain() {
    std::mt19937 rng(13);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 1);
    b.stored_blocks({{0xA1, 0xA2, 0xA3}, {0xB1, 0xB2, 0xB3, 0xB4}, {}, {0xC1}, big, {}});
    b.random_codes(rng, 30);
    return {"stored_chain_odd_even_zero_counts_then_reset", b.bytes(), b.expected, EXPAND_OK};
}

// Five generations of 256 codes that reset through their 3 control bits each leave the sixth
// generation's checkpoint flag as the last bit of a word, so its stored block skips nothing.
decode_row stored_block_at_word_end() {
    std::mt19937 rng(14);
    stream_builder b;
    for (unsigned v : {1u, 2u, 3u, 1u, 2u}) {
        fill_to_checkpoint(b, rng);
        b.reset(v);
    }
    fill_to_checkpoint(b, rng);
    if (b.writer.word_offset() != 15) throw std::logic_error("flag not at the end of a word");
    b.stored_blocks({{0x5A, 0xA5, 0x3C}});
    b.random_codes(rng, 10);
    return {"stored_block_after_flag_at_word_end_skips_nothing", b.bytes(), b.expected, EXPAND_OK};
}

decode_row stored_block_cut_in_data() {
    std::mt19937 rng(15);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    bytes expected = b.expected;
    b.writer.field(1, 1).stored_with_count(10, {1, 2, 3});  // says 10 bytes, 3 are there
    return {"stream_ends_inside_stored_data_keeps_bytes_copied", b.bytes(), concat(expected, {1, 2, 3}), EXPAND_OK};
}

decode_row stored_block_cut_in_count() {
    std::mt19937 rng(16);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    bytes expected = b.expected;
    b.writer.field(1, 1).pad_to_word().raw({0x00});  // first byte of the count only
    return {"stream_ends_inside_stored_count", b.bytes(), expected, EXPAND_OK};
}

// After the 15-bit codes begin: codes until one needs `new_bits` or more (drop) or exactly
// `new_bits` (keep) bits of a new word, where the stream then ends with a lone byte.
decode_row fifteen_bit_code_at_lone_byte(bool dropped) {
    std::mt19937 rng(dropped ? 17 : 18);
    stream_builder b;
    reach_width_15(b, rng);
    for (;;) {
        if (b.checkpoint_due()) {
            b.go_on();
            continue;
        }
        unsigned offset = b.writer.word_offset();
        unsigned from_new_word = offset == 0 ? 15 : offset - 1;
        if (dropped && from_new_word >= 9) {
            bytes expected = b.expected;
            code_writer w = b.writer;
            w.pad_to_word().raw({0xFF});  // the code's first bits, then one byte of the next word
            return {"fifteen_bit_code_needing_" + std::to_string(from_new_word) + "_bits_of_lone_byte_dropped",
                    w.bytes(), expected, EXPAND_OK};
        }
        if (!dropped && from_new_word == 1) {
            // Its last bit is the top bit of the lone byte; the 15 bits left in the reader
            // would cover another code, which must not be read.
            unsigned value = 256 + rng() % (b.next_code() - 256);
            while (value % 2 == 0 || b.entry_length(value) > 300) value = 256 + rng() % (b.next_code() - 256);
            b.code(value);
            return {"fifteen_bit_code_needing_1_bit_of_lone_byte_kept_then_end", b.bytes(), b.expected, EXPAND_OK};
        }
        b.random_codes(rng, 1);
    }
}

// 256 codes of 9 bits fill exactly 144 words; the checkpoint flag comes from a lone byte.
decode_row checkpoint_flag_from_lone_byte(uint8_t lone, const char* name) {
    std::mt19937 rng(19);
    stream_builder b;
    fill_to_checkpoint(b, rng);
    if (b.writer.word_offset() != 0) throw std::logic_error("codes do not fill whole words");
    b.writer.raw({lone});
    return {name, b.bytes(), b.expected, EXPAND_OK};
}

// A 15-bit code of `big` (at or above TABLE_SIZE) taken as the entry being made, then a code
// that makes the decoder expand it, directly or as the prefix of a newer entry.
decode_row huge_code_expanded(unsigned big, bool as_prefix) {
    std::mt19937 rng(20 + big);
    stream_builder b;
    reach_width_15(b, rng);
    bytes expected = b.expected;
    std::string old = b.old_string();
    unsigned nc = b.next_code();
    expected.insert(expected.end(), old.begin(), old.end());
    expected.push_back(static_cast<uint8_t>(old[0]));
    b.writer.field(big, 15);  // next-entry case: old_code's string and its first byte
    if (as_prefix) {
        b.writer.field(65, 15);      // literal: entry nc + 1 = (big, 65)
        b.writer.field(nc + 1, 15);  // known entry whose chain reaches big
        expected.push_back(65);
    } else {
        b.writer.field(nc + 1, 15);  // the entry being made: expands old_code = big
    }
    b.writer.field(66, 15).field(67, 15);  // never reached
    std::string name = "code_" + std::to_string(big) + (as_prefix ? "_as_prefix" : "_as_old_code") + "_overflows";
    return {name, b.bytes(), expected, EXPAND_OVERFLOW};
}

std::vector<decode_row> decode_rows() {
    std::vector<field> loop_then_more = {C(97, 9), C(257, 9), C(98, 9), C(257, 9)};
    for (int i = 0; i < 40; ++i) loop_then_more.push_back(C(99, 9));  // unread when it overflows

    std::vector<field> first_above_255 = {C(321, 9), C(66, 9)};  // 321 gives 65; entry 256 = (321, 66)
    bytes first_above_255_out = {65, 66};
    for (unsigned i = 0; i < 65; ++i) {  // entries 257..321
        first_above_255.push_back(C(1 + i, 9));
        first_above_255_out.push_back(static_cast<uint8_t>(1 + i));
    }
    first_above_255.push_back(C(256, 9));  // string of 321 (= 64 65) and then 66
    first_above_255_out.insert(first_above_255_out.end(), {64, 65, 66});

    std::vector<decode_row> rows = {
        row("empty_stream", {}, {}, EXPAND_OK),
        row("one_byte_stream", {R({0x20})}, {}, EXPAND_OK),
        row("two_bytes_give_65", {R({0x20, 0x80})}, {65}, EXPAND_OK),
        row("three_bytes_give_65_66", {R({0x20, 0x90, 0x80})}, {65, 66}, EXPAND_OK),
        row("next_entry_after_literal", {C(97, 9), C(256, 9)}, repeat(97, 3), EXPAND_OK),
        row("next_entry_after_entry", {C(97, 9), C(256, 9), C(257, 9)}, repeat(97, 6), EXPAND_OK),
        // 258 is decoded as 256 would be, but the next entry (257) gets 258 as its prefix:
        // 98 makes 257 = (258, 98), 99 makes 258 = (98, 99), and 257 reads 98 99 98.
        row("code_above_next_code_becomes_prefix",
            {C(97, 9), C(258, 9), C(98, 9), C(99, 9), C(257, 9)}, {97, 97, 97, 98, 99, 98, 99, 98}, EXPAND_OK),
        // 257 above next_code 256, then 98 makes entry 257 = (257, 98): a loop.
        row("code_above_next_code_loop_overflows", loop_then_more, {97, 97, 97, 98}, EXPAND_OVERFLOW),
        row("first_code_above_255_keeps_full_value", first_above_255, first_above_255_out, EXPAND_OK),
        checkpoint_value_resets(1),
        checkpoint_value_resets(2),
        checkpoint_value_resets(3),
        reset_first_code_above_255(),
        reset_first_code_above_255_reaches_old_entry(),
        widen_at_511(),
        full_generation(),
        stored_chain(),
        stored_block_at_word_end(),
        stored_block_cut_in_data(),
        stored_block_cut_in_count(),
        fifteen_bit_code_at_lone_byte(true),
        fifteen_bit_code_at_lone_byte(false),
        // Flag 0 and value 01 (reset) in the lone byte 0x2F; the first code a reader would
        // wrongly take from the bits left over is 240.
        checkpoint_flag_from_lone_byte(0x2F, "checkpoint_flag_from_lone_byte_then_end"),
        checkpoint_flag_from_lone_byte(0xFF, "stored_flag_from_lone_byte_then_end"),
        huge_code_expanded(TABLE_SIZE, false),
        huge_code_expanded(32767, false),
        huge_code_expanded(TABLE_SIZE, true),
        huge_code_expanded(32767, true),
        row("near_heap_below_prefix_table", {C(97, 9), C(256, 9)}, {}, EXPAND_NO_MEMORY, memory_case::near_cap_45055),
        row("near_heap_exactly_prefix_table", {C(97, 9), C(256, 9)}, repeat(97, 3), EXPAND_OK,
            memory_case::near_cap_45056),
        row("arena_too_full_for_suffix_table", {C(97, 9), C(256, 9)}, {}, EXPAND_NO_MEMORY,
            memory_case::arena_short_suffix),
        row("arena_too_full_for_decode_stack", {C(97, 9), C(256, 9)}, {}, EXPAND_NO_MEMORY,
            memory_case::arena_short_stack),
    };
    return rows;
}

void PrintTo(const decode_row& r, std::ostream* os) { *os << r.name; }

class DecodeTable : public ::testing::TestWithParam<decode_row> {};

const uint16_t BUFFER_SIZES[] = {2, 3, 4, 5, 7, 16, 64, 1000, 64512};

TEST_P(DecodeTable, EveryPathAndBufferSize) {
    const decode_row& r = GetParam();
    for (decode_path path : {decode_path::plain, decode_path::fast, decode_path::own_source}) {
        for (uint16_t size : BUFFER_SIZES) {
            SCOPED_TRACE(std::string(testkit::path_name(path)) + " path, buffers of " + std::to_string(size));
            testkit::channel_fixture fx;
            uint32_t arena_used = 0;
            if (r.memory == memory_case::near_cap_45056) plat::test_set_memory_caps(45056, 0);
            if (r.memory == memory_case::near_cap_45055) plat::test_set_memory_caps(45055, 0);
            if (r.memory == memory_case::arena_short_suffix) arena_used = arena.size - (TABLE_SIZE - 1);
            if (r.memory == memory_case::arena_short_stack) arena_used = arena.size - (2 * TABLE_SIZE - 1);
            arena.used = arena_used;

            decode_outcome o = testkit::run_decoder(fx, r.stream, path, size);

            EXPECT_EQ(o.result, r.result);
            EXPECT_EQ(testkit::first_difference(o.output, r.expected), "");
            EXPECT_EQ(o.arena_used_after, arena_used) << "tables not given back";
            if (path == decode_path::own_source) continue;
            EXPECT_LE(o.archive_position, static_cast<int64_t>(r.stream.size())) << "read into the next entry";
            if (r.result == EXPAND_NO_MEMORY) {
                EXPECT_EQ(o.in_total, 0u);
                EXPECT_EQ(o.archive_position, 0);
                EXPECT_EQ(o.running_crc, 0x5555) << "state touched before the tables were had";
                continue;
            }
            bytes taken(r.stream.begin(), r.stream.begin() + std::min<size_t>(o.in_total, r.stream.size()));
            EXPECT_EQ(o.running_crc, crc16_block(0, taken.data(), taken.size()));
            EXPECT_EQ(o.archive_position, static_cast<int64_t>(o.in_total));
            if (r.result == EXPAND_OK) {
                EXPECT_EQ(o.in_total, r.stream.size()) << "stream not read to its end";
                EXPECT_EQ(o.in_pos, 0u);
                EXPECT_EQ(o.in_len, 0u);
            } else {
                EXPECT_EQ(o.in_pos, 0u) << "input buffer not emptied";
                EXPECT_EQ(o.in_len, 0u) << "input buffer not emptied";
            }
            EXPECT_LT(o.out_pos, size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeTable, ::testing::ValuesIn(decode_rows()),
                         [](const ::testing::TestParamInfo<decode_row>& info) { return info.param.name; });

// After an overflow the next entry starts with an empty input buffer: its bytes come from the
// archive, not from what was left of the damaged one.
TEST(DecodeOverflow, NextEntryStartsWithEmptyInputBuffer) {
    code_writer damaged;
    write_fields(damaged, {C(97, 9), C(257, 9), C(98, 9), C(257, 9)});
    for (int i = 0; i < 30; ++i) damaged.field(120, 9);
    code_writer good;
    write_fields(good, {C(65, 9), C(66, 9), C(256, 9)});
    for (decode_path path : {decode_path::plain, decode_path::fast}) {
        SCOPED_TRACE(testkit::path_name(path));
        testkit::channel_fixture fx;
        decode_outcome first = testkit::run_decoder(fx, damaged.bytes(), path, 1024);
        ASSERT_EQ(first.result, EXPAND_OVERFLOW);
        // The second entry, read on from where the first one's channel stopped.
        fx.set_archive(good.bytes());
        fx.open_output();
        // The channels started for the next entry, but with the input buffer's indices as the
        // first entry left them: the decoder itself must have emptied it.
        codec_input left = channel.io.in;
        fx.start_entry(static_cast<uint32_t>(good.bytes().size()));
        channel.io.in.pos = left.pos;
        channel.io.in.len = left.len;
        channel.io.plain_only = path == decode_path::plain;
        EXPECT_EQ(lzw_expand(channel.decoder, channel.io), EXPAND_OK);
        channel.io.plain_only = false;
        flush_output(channel.io);
        EXPECT_EQ(fx.output_file(), (bytes{65, 66, 65, 66}));
    }
}

// The percentage after the 1792nd code of a generation and every 2048 codes after it, from
// the bytes taken so far, whatever the buffer size; generations that reset earlier print none.
TEST(DecodeProgress, PercentAtEvery2048thCodeOfAGeneration) {
    std::mt19937 rng(30);
    stream_builder b;
    // A generation that resets at 1535 prints nothing, however long the entry.
    for (int g = 0; g < 3; ++g) {
        while (b.needs_first_code() || b.next_code() != 1535) {
            fill_to_checkpoint(b, rng);
            if (b.next_code() != 1535) b.go_on();
        }
        b.reset(2);
    }
    size_t quiet_points = b.progress_points.size();
    // A full generation, with a stored block of 5000 bytes at its end, then 3000 more codes.
    while (b.needs_first_code() || b.next_code() != 22527) {
        fill_to_checkpoint(b, rng);
        if (b.next_code() != 22527) b.go_on();
    }
    b.stored_blocks({bytes(5000, 0x42)});
    b.random_codes(rng, 3000);
    ASSERT_EQ(quiet_points, 0u);
    ASSERT_EQ(b.progress_points.size(), 11u + 1u);  // 2047, 4095, ..., 22527; then 2047 again

    std::string want;
    for (size_t taken : b.progress_points) {
        char text[16];
        uint32_t percent = static_cast<uint32_t>(taken) * 100u / static_cast<uint32_t>(b.bytes().size());
        snprintf(text, sizeof text, "\b\b\b\b%3d%%", static_cast<int>(static_cast<int16_t>(percent)));
        want += text;
    }
    for (decode_path path : {decode_path::plain, decode_path::fast}) {
        for (uint16_t size : {2, 3, 64, 4096, 64512}) {
            SCOPED_TRACE(std::string(testkit::path_name(path)) + " path, buffers of " + std::to_string(size));
            testkit::channel_fixture fx;
            decode_outcome o = testkit::run_decoder(fx, b.bytes(), path, static_cast<uint16_t>(size));
            EXPECT_EQ(o.result, EXPAND_OK);
            EXPECT_EQ(o.progress, want);
            EXPECT_EQ(testkit::first_difference(o.output, b.expected), "");
        }
    }
}

}  // namespace

// An entry of more than 42,949,672 packed bytes, where the bytes taken times 100 no longer fit
// in 32 bits: the percentage still climbs to the end, with no wrap back to small figures. Each
// generation of 1792 literal codes shows its percentage, then carries about a megabyte of
// stored blocks; 46 of them make some 46 MB.
TEST(DecodeProgress, PercentClimbsOnEntriesPast42MB) {
    std::mt19937 rng(31);
    stream_builder b;
    const bytes block(65535, 0x5A);
    for (int g = 0; g < 46; ++g) {
        b.first_code(rng() % 256);
        while (b.next_code() != 2047) {
            if (b.checkpoint_due()) b.go_on();
            b.code(rng() % 256);
        }
        b.stored_blocks(std::vector<bytes>(16, block));
    }
    b.first_code(65);
    const uint64_t total = b.bytes().size();
    ASSERT_GT(total, 46000000u);
    ASSERT_EQ(b.progress_points.size(), 46u);
    // The percentages by hand: the bytes taken at each point, times 100, over the entry's
    // packed bytes, in 64 bits.
    std::string want;
    std::vector<int> percents;
    for (size_t taken : b.progress_points) {
        int percent = static_cast<int>(uint64_t{taken} * 100 / total);
        percents.push_back(percent);
        char text[16];
        snprintf(text, sizeof text, "\b\b\b\b%3d%%", percent);
        want += text;
    }
    ASSERT_EQ(percents.front(), 0);
    ASSERT_GE(percents.back(), 97);
    for (decode_path path : {decode_path::plain, decode_path::fast}) {
        for (unsigned threads : {1u, 4u}) {
            if (path == decode_path::plain && threads > 1) continue;
            SCOPED_TRACE(std::string(testkit::path_name(path)) + " path, " + std::to_string(threads) + " threads");
            testkit::threads_scope scope(threads);
            testkit::channel_fixture fx;
            decode_outcome o = testkit::run_decoder(fx, b.bytes(), path, 64512);
            EXPECT_EQ(o.result, EXPAND_OK);
            EXPECT_EQ(o.progress, want);
            EXPECT_EQ(o.output.size(), b.expected.size());
            EXPECT_EQ(testkit::first_difference(o.output, b.expected), "");
        }
    }
}
