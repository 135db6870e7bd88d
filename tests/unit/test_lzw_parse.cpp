// The compressor's parse: where a code shorter than the longest match lets the code after it
// reach further, the compressor takes it, and the entry that code makes repeats a string the
// dictionary holds already. Every stream is read back twice: by the stub's decoder (both
// paths) and by a model of the format that knows the input and so sees what the parse chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/lzw.h"
#include "kit/data.h"
#include "lzw_compress.h"
#include "unit/decode_helper.h"
#include "unit/stream_model.h"

namespace {

using bytes = std::vector<uint8_t>;
using stream_model::code_record;

bytes from_text(const std::string& s) { return bytes(s.begin(), s.end()); }

bytes repeated(const std::string& line, size_t size) {
    bytes out;
    while (out.size() < size) out.insert(out.end(), line.begin(), line.end());
    out.resize(size);
    return out;
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct checked {
    bytes stream;
    lzwc::compress_stats stats;
    stream_model::reading model;
};

// Compresses data and requires both the stub's decoder and the model to give it back, and
// the model to find the stream ending right after its last code.
checked compress_and_check(const bytes& data, const std::string& what) {
    checked c;
    lzwc::options opt;
    opt.stats = &c.stats;
    c.stream = lzwc::compress(data, opt);
    for (bool plain : {false, true}) {
        decode_helper::decoded d = decode_helper::decode(c.stream, plain, 4096);
        EXPECT_EQ(d.result, EXPAND_OK) << what;
        long diff = decode_helper::first_difference(d.bytes, data);
        EXPECT_EQ(diff, -1) << what << (plain ? " (plain)" : " (fast)") << ": first difference at " << diff;
    }
    c.model = stream_model::read(c.stream, data);
    EXPECT_EQ(c.model.error, "") << what;
    EXPECT_EQ(c.model.codes.size(), c.stats.codes) << what;
    return c;
}

// The rules a shorter code keeps: the code after it reaches at least 2 bytes further than
// the code after the longest match would have, 6 when the code before was shorter too, and
// no more than three shorter codes come in a row.
void expect_shorter_codes_pay(const stream_model::reading& m, const std::string& what) {
    unsigned run = 0;
    for (size_t i = 0; i < m.codes.size(); ++i) {
        const code_record& c = m.codes[i];
        if (c.number == 1) run = 0;
        if (c.length >= c.longest) {
            run = 0;
            continue;
        }
        ASSERT_LT(i + 1, m.codes.size()) << what << ": the last code is shorter than its match";
        const code_record& after = m.codes[i + 1];
        ASSERT_EQ(after.generation, c.generation) << what << ": code " << i;
        size_t reach = after.at + after.longest;
        size_t need = run == 0 ? 2 : 6;
        EXPECT_GE(reach, c.reach_if_longest + need) << what << ": shorter code " << i << " at offset " << c.at;
        ++run;
        EXPECT_LE(run, 3u) << what << ": code " << i;
    }
}

// Shorter codes and duplicate entries among the codes of generation g numbered [from, to].
size_t shorter_in(const stream_model::reading& m, unsigned g, unsigned from, unsigned to) {
    size_t n = 0;
    for (const code_record& c : m.codes) n += c.generation == g && c.number >= from && c.number <= to && c.length < c.longest;
    return n;
}

unsigned generation_length(const stream_model::reading& m, unsigned g) {
    unsigned n = 0;
    for (const code_record& c : m.codes) n += c.generation == g;
    return n;
}

TEST(LzwParse, ShorterCodeWhenTheCodeAfterItReachesTwoBytesFurther) {
    // b, bb (the entry being made), c, bbc, then at offset 7 "cbbcc": the longest match "cb"
    // would leave "bcc", where the dictionary has only "b" (end at 10); "c" alone leaves
    // "bbcc", the entry the previous code made (end at 12). So "c" is taken, and the entry the
    // code after it makes, "c" + "b", is the string of code 258 once more.
    bytes data = from_text("bbbcbbccbbcc");
    checked c = compress_and_check(data, "bbbcbbccbbcc");
    const unsigned values[] = {98, 256, 99, 257, 99, 259};
    ASSERT_EQ(c.model.codes.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(c.model.codes[i].value, values[i]) << "code " << i;
    EXPECT_EQ(c.model.codes[4].length, 1u);
    EXPECT_EQ(c.model.codes[4].longest, 2u);
    EXPECT_EQ(c.model.codes[4].reach_if_longest, 10u);
    EXPECT_TRUE(c.model.codes[5].duplicate);
    EXPECT_EQ(c.model.shorter_codes(), 1u);
    EXPECT_EQ(c.model.duplicates(), 1u);
    expect_shorter_codes_pay(c.model, "bbbcbbccbbcc");
}

TEST(LzwParse, LongestMatchesWhereNoShorterCodePays) {
    // A run of one byte, where every longest match makes the next one a byte longer; short
    // periods; bytes that never repeat.
    for (const char* text : {"abcabcabcabc", "aaaaaaaaaaaaaaaaaaaaaaaa", "abababababababab", "abcdefgh"}) {
        checked c = compress_and_check(from_text(text), text);
        EXPECT_EQ(c.model.shorter_codes(), 0u) << text;
        EXPECT_EQ(c.model.duplicates(), 0u) << text;
    }
}

TEST(LzwParse, RepeatedLinesTakeShorterCodesThatPay) {
    struct line_case {
        const char* line;
        size_t size;
    };
    const line_case cases[] = {
        {"2026-12-22 11:34:00 INFO request served in 12 ms from cache   \n", 200000},
        {"abracadabra ", 30000},
        {"the same words again and again, ", 60000},
        {"x=1;y=22;z=333;\n", 40000},
    };
    for (const line_case& lc : cases) {
        bytes data = repeated(lc.line, lc.size);
        checked c = compress_and_check(data, lc.line);
        EXPECT_GE(c.model.shorter_codes(), 10u) << lc.line;
        EXPECT_GE(c.model.duplicates(), 10u) << lc.line;
        expect_shorter_codes_pay(c.model, lc.line);
    }
}

TEST(LzwParse, ShorterCodesAtEveryCodeWidth) {
    // Prose reaches 13-bit codes within its first generation; shorter codes come at every
    // width, so the duplicate entries they make fall on both sides of every widening.
    bytes data = kit::prose_bytes(120000, 21);
    checked c = compress_and_check(data, "prose");
    ASSERT_GE(c.model.codes.size(), 4200u);
    for (unsigned width = 9; width <= 13; ++width) {
        size_t n = 0;
        for (const code_record& r : c.model.codes) n += r.generation == 0 && r.width == width && r.length < r.longest;
        EXPECT_GE(n, 1u) << "width " << width;
    }
    expect_shorter_codes_pay(c.model, "prose");
}

TEST(LzwParse, ShorterCodesOnBothSidesOfAFullDictionary) {
    // 22272 codes fill a generation's dictionary; the checkpoint after the last one resets.
    bytes data = kit::prose_bytes(400000, 22);
    checked c = compress_and_check(data, "prose");
    ASSERT_GE(c.model.full_resets, 1u);
    ASSERT_EQ(generation_length(c.model, 0), 22272u);
    EXPECT_GE(shorter_in(c.model, 0, 22272 - 511, 22272), 1u) << "before the reset";
    EXPECT_GE(shorter_in(c.model, 1, 1, 512), 1u) << "after the reset";
    EXPECT_EQ(c.stats.full_resets, c.model.full_resets);
    expect_shorter_codes_pay(c.model, "prose");
}

TEST(LzwParse, ShorterCodesOnBothSidesOfAChosenReset) {
    // Prose, then the same prose with every byte moved up by 128: no string of the first
    // dictionary fits the second half, and a new dictionary codes it better.
    bytes prose = kit::prose_bytes(100000, 23);
    bytes moved = prose;
    for (uint8_t& b : moved) b = static_cast<uint8_t>(b + 128);
    checked c = compress_and_check(joined({prose, moved}), "prose, then moved up");
    ASSERT_GE(c.model.chosen_resets, 1u);
    ASSERT_EQ(c.stats.ratio_resets, c.model.chosen_resets);
    unsigned first = generation_length(c.model, 0);
    EXPECT_GE(shorter_in(c.model, 0, first - 511, first), 1u) << "before the reset";
    EXPECT_GE(shorter_in(c.model, 1, 1, 2048), 1u) << "after the reset";
    expect_shorter_codes_pay(c.model, "prose, then moved up");
}

TEST(LzwParse, ShorterCodesNextToStoredBlocks) {
    // A line repeated, noise, the line again: the noise goes in stored blocks between two
    // generations; the first takes shorter codes before them, the second from its start.
    bytes line = repeated("x=1;y=22;z=333;\n", 20000);
    bytes data = joined({line, kit::random_bytes(70000, 24), line});
    checked c = compress_and_check(data, "line, noise, line");
    ASSERT_GE(c.model.stored_blocks, 2u);
    ASSERT_EQ(c.model.generations, 2u);
    EXPECT_GE(shorter_in(c.model, 0, 1, generation_length(c.model, 0)), 1u) << "before the blocks";
    EXPECT_GE(shorter_in(c.model, 1, 1, 512), 1u) << "after the blocks";
    expect_shorter_codes_pay(c.model, "line, noise, line");
}

TEST(LzwParse, EveryLengthOfARepeatedLine) {
    // The parse looks ahead to the end of the input: every length ends the stream at another
    // place relative to a shorter code, a checkpoint and the lookahead.
    const bytes line = repeated("ab ab abc abc abcd abcd\n", 3000);
    for (size_t n = 0; n <= line.size(); n += (n < 600 ? 1 : 37)) {
        bytes data(line.begin(), line.begin() + static_cast<long>(n));
        std::string what = "length " + std::to_string(n);
        checked c = compress_and_check(data, what);
        expect_shorter_codes_pay(c.model, what);
        if (HasFailure()) return;
    }
}

}  // namespace
