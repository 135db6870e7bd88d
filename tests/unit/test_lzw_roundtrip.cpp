// Round trips through the compressor and the stub's decoder: every stream the compressor
// makes must decode, through the fast path and the plain steps alike, to exactly its input,
// with the progress percentages the stream's layout implies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw.h"
#include "kit/data.h"
#include "lzw_compress.h"
#include "unit/decode_helper.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes from_text(const std::string& s) { return bytes(s.begin(), s.end()); }

std::string to_hex(const bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen() >> 24);
    return out;
}

// A sequence in which no two adjacent bytes repeat a pair seen before, so that greedy LZW
// never matches more than one byte: every byte becomes one code. It runs through all 65536
// pairs of bytes (a de Bruijn sequence of order 2, by the prefer-largest rule).
bytes one_code_per_byte() {
    std::vector<bool> used(65536, false);
    bytes out{0};
    for (;;) {
        unsigned last = out.back();
        int next = -1;
        for (int b = 255; b >= 0; --b) {
            if (!used[last << 8 | static_cast<unsigned>(b)]) {
                next = b;
                break;
            }
        }
        if (next < 0) break;
        used[last << 8 | static_cast<unsigned>(next)] = true;
        out.push_back(static_cast<uint8_t>(next));
    }
    return out;
}

// Words drawn with a fixed seed from a vocabulary of letters starting at base.
bytes words(size_t n, uint8_t base, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        int len = 2 + static_cast<int>(gen() % 8);
        for (int j = 0; j < len; ++j) w += static_cast<char>(base + gen() % 26);
        vocabulary.push_back(w);
    }
    bytes out;
    while (out.size() < n) {
        const std::string& w = vocabulary[gen() % vocabulary.size()];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(gen() % 9 == 0 ? '\n' : ' ');
    }
    out.resize(n);
    return out;
}

struct trip_result {
    bytes stream;
    lzwc::compress_stats stats;
    decode_helper::decoded fast;
};

// Compresses data, decodes the stream through both paths of the decoder and checks that
// each gives back data exactly and that they agree on the progress shown.
trip_result round_trip(const bytes& data, lzwc::options opt, const std::string& what, uint16_t buffer = 64512) {
    trip_result r;
    opt.stats = &r.stats;
    r.stream = lzwc::compress(data, opt);
    r.fast = decode_helper::decode(r.stream, false, buffer);
    decode_helper::decoded plain = decode_helper::decode(r.stream, true, buffer);
    for (const auto* d : {&r.fast, &plain}) {
        const char* path = d == &plain ? "plain" : "fast";
        EXPECT_EQ(d->result, EXPAND_OK) << what << " (" << path << ")";
        long diff = decode_helper::first_difference(d->bytes, data);
        EXPECT_EQ(diff, -1) << what << " (" << path << "): first difference at offset " << diff << "; "
                            << d->bytes.size() << " bytes decoded, " << data.size() << " expected";
        EXPECT_TRUE(d->arena_balanced) << what;
    }
    EXPECT_EQ(r.fast.progress, plain.progress) << what;
    return r;
}

lzwc::options make_options(bool stored, bool adaptive, uint32_t max_block = 65535) {
    lzwc::options o;
    o.allow_stored_blocks = stored;
    o.adaptive_reset = adaptive;
    o.max_stored_block = max_block;
    return o;
}

// The percentages the decoder must print: one at every code after which next_code + 1 is a
// multiple of 2048, with the stream's bytes it has taken by then, both bytes of the current
// word included. When that word is a lone final byte, the reader has already asked for its
// missing second byte, and the input channel, finding the entry used up, has emptied its
// buffer (in.pos = in.len = 0): what it counts then is in.prev_total, the bytes before the
// last buffer read. buffer is the size of the input buffer.
std::vector<int> expected_progress(const trip_result& r, uint16_t buffer) {
    std::vector<int> out;
    const size_t size = r.stream.size();
    for (size_t end : r.stats.progress_words_end) {
        size_t consumed = end <= size ? end : (size - 1) / buffer * buffer;
        uint32_t percent = static_cast<uint32_t>(consumed) * 100u / static_cast<uint32_t>(size);
        out.push_back(static_cast<int16_t>(percent));
    }
    return out;
}

// How many percentages generations of these lengths print: after code 1792 of a generation
// (first code included) and every 2048 codes after that.
size_t progress_count(const std::vector<uint32_t>& generation_codes) {
    size_t n = 0;
    for (uint32_t codes : generation_codes) {
        if (codes >= 1792) n += (codes - 1792) / 2048 + 1;
    }
    return n;
}

// ---- Streams small enough to work out by hand ----

struct exact_case {
    const char* name;
    const char* input;
    const char* stream_hex;
};

void PrintTo(const exact_case& c, std::ostream* os) { *os << c.name; }

class CompressExact : public ::testing::TestWithParam<exact_case> {};

TEST_P(CompressExact, WritesTheStreamBitForBit) {
    const exact_case& c = GetParam();
    bytes data = from_text(c.input);
    trip_result r = round_trip(data, lzwc::options(), c.name);
    EXPECT_EQ(to_hex(r.stream), c.stream_hex);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CompressExact,
    ::testing::Values(
        // Nothing to code: no bytes at all, not even a first code.
        exact_case{"Empty", "", ""},
        // 65 in 9 bits, then 7 zero bits to the end of the word: 001000001 0000000.
        exact_case{"OneByte", "A", "2080"},
        // 65 and 66: the second code takes 2 bits of a lone final byte.
        exact_case{"TwoBytesLoneFinalByte", "AB", "209080"},
        // 97, then 256 = "aa", the entry the decoder is about to create.
        exact_case{"NextEntryFromLiteral", "aaa", "30c000"},
        // 97, 256 = "aa", 257 = "aaa": the next-entry case twice in a row.
        exact_case{"NextEntryTwice", "aaaaaa", "30c02020"},
        // 97, 98, then the known entry 256 = "ab"; 27 bits end in the second word's first byte.
        exact_case{"KnownEntry", "abab", "3098a000"},
        // 98, 256 = "bb", 99, 257 = "bbc", then 99 alone rather than 258 = "cb", so that
        // 259 = "bbcc" ends the input: six 9-bit codes, 54 bits in the fourth word's first byte.
        exact_case{"ShorterCodeForALongerNext", "bbbcbbccbbcc", "31400c70131c0c"}),
    [](const ::testing::TestParamInfo<exact_case>& info) { return std::string(info.param.name); });

// ---- Files of the kinds an archive holds ----

TEST(LzwRoundTrip, FilesOfEachKind) {
    struct sample {
        const char* name;
        bytes data;
    };
    const sample samples[] = {
        {"licence text", kit::prose_bytes(35000, 1)}, {"short licence text", kit::prose_bytes(1500, 2)},
        {"header", kit::source_bytes(40000, 3)},      {"short header", kit::source_bytes(5000, 4)},
        {"program", kit::program_bytes(140000, 5)},   {"large program", kit::program_bytes(1200000, 6)},
    };
    for (const sample& s : samples) {
        trip_result r = round_trip(s.data, lzwc::options(), s.name);
        // Any of these files shrinks: text, and executables with their tables and strings.
        EXPECT_LT(r.stream.size(), s.data.size()) << s.name;
    }
}

TEST(LzwRoundTrip, SeveralDictionariesOfTextAndSameBytesTwice) {
    bytes data = kit::prose_bytes(4u << 20, 7);
    ASSERT_GE(data.size(), 4u << 20);
    trip_result r = round_trip(data, lzwc::options(), "4 MB of text");
    EXPECT_GE(r.stats.generations, 10u);
    EXPECT_GE(r.stats.full_resets, 1u);
    EXPECT_LT(r.stream.size(), data.size() / 2);
    EXPECT_EQ(lzwc::compress(data), r.stream) << "a second compression gave other bytes";
}

// ---- Zeros: the longest strings a generation can build ----

TEST(LzwRoundTrip, ZerosBuildTheLongestStrings) {
    // With zeros, code j of a generation stands for j bytes. The last code of a generation is
    // number 22272 (read while next_code is 22526), so one generation covers 1 + 2 + ... +
    // 22272 bytes, and its last string, the longest any generation holds, has 22272 bytes.
    const size_t generation = size_t{22272} * 22273 / 2;
    bytes data(generation + 5000, 0);
    trip_result r = round_trip(data, lzwc::options(), "zeros");
    EXPECT_EQ(r.stats.longest_match, 22272u);
    EXPECT_EQ(r.stats.full_resets, 1u);
    EXPECT_EQ(r.stats.generations, 2u);
    ASSERT_EQ(r.stats.generation_codes.size(), 2u);
    EXPECT_EQ(r.stats.generation_codes[0], 22272u);
}

// ---- Data that does not compress ----

TEST(LzwRoundTrip, RandomDataGrowsByAFewBytesPerStoredBlock) {
    for (size_t n : {size_t{300}, size_t{5000}, size_t{65535 + 300}, size_t{200000}, size_t{1} << 20}) {
        bytes data = random_bytes(n, static_cast<uint32_t>(n));
        std::string what = "random " + std::to_string(n);
        trip_result r = round_trip(data, lzwc::options(), what);
        ASSERT_GE(r.stats.stored_blocks, 1u) << what;
        EXPECT_EQ(r.stats.stored_blocks, (r.stats.stored_bytes + 65534) / 65535) << what;
        // The first generation must run to its first checkpoint: 256 codes of 9 bits and the
        // flag, 145 words for at least 256 bytes, at most 34 bytes more than they cover. Then
        // every block costs its 2 count bytes and, after the first, a word for its flag.
        EXPECT_LE(r.stream.size(), n + 34 + 4 * r.stats.stored_blocks) << what;
    }
}

TEST(LzwRoundTrip, ChainsOfSmallStoredBlocksShiftTheWordPairing) {
    bytes data = random_bytes(3000, 7);
    for (uint32_t max_block : {1u, 2u, 3u, 7u, 256u, 1001u}) {
        std::string what = "blocks of " + std::to_string(max_block);
        trip_result r = round_trip(data, make_options(true, true, max_block), what, 1024);
        EXPECT_EQ(r.stats.stored_blocks, (r.stats.stored_bytes + max_block - 1) / max_block) << what;
        EXPECT_GE(r.stats.stored_blocks, 2u) << what;
    }
}

TEST(LzwRoundTrip, MixedDataLeavesStoredBlocksForCodesAgain) {
    bytes data = words(50000, 'a', 1);
    bytes noise = random_bytes(70000, 2);
    data.insert(data.end(), noise.begin(), noise.end());
    bytes more = words(50000, 'a', 3);
    data.insert(data.end(), more.begin(), more.end());
    data.insert(data.end(), 20000, 0);
    noise = random_bytes(3001, 4);
    data.insert(data.end(), noise.begin(), noise.end());
    trip_result r = round_trip(data, lzwc::options(), "mixed");
    EXPECT_GE(r.stats.stored_blocks, 3u);  // two stretches of noise, the first in two blocks
    // Codes before the first noise, codes again after it; the stream ends in a stored block.
    EXPECT_EQ(r.stats.generations, 2u);
    EXPECT_LT(r.stats.stored_bytes, 70000u + 3001u + 2 * 2048u);
    EXPECT_LT(r.stream.size(), data.size());
}

TEST(LzwRoundTrip, ChangeOfDataResetsTheDictionary) {
    bytes data = words(80000, 'a', 5);
    bytes other = words(80000, 0xA0, 6);
    data.insert(data.end(), other.begin(), other.end());
    trip_result r = round_trip(data, lzwc::options(), "two vocabularies");
    EXPECT_GE(r.stats.ratio_resets, 1u);
    trip_result without = round_trip(data, make_options(true, false), "two vocabularies, no adaptive reset");
    EXPECT_EQ(without.stats.ratio_resets, 0u);
    EXPECT_LE(r.stream.size(), without.stream.size());
}

// ---- Lengths at every kind of boundary ----

TEST(LzwRoundTrip, LengthsAtWidthCheckpointAndResetBoundaries) {
    // One code per byte, so that a length of L bytes is a stream of exactly L codes: L = 256
    // ends with the first checkpoint due, 257 with the first 10-bit code, 1792 at the first
    // progress point, 22272 with the full dictionary's checkpoint due, 22273 with the first
    // code of the second generation.
    const bytes pattern = one_code_per_byte();
    ASSERT_EQ(pattern.size(), 65537u);
    static const size_t lengths[] = {1,    2,    3,    255,  256,  257,   258,   511,   512,   767,   768,
                                     769,  1023, 1024, 1279, 1280, 1281,  1791,  1792,  1793,  2047,  2048,
                                     2049, 3839, 3840, 3841, 4095, 4096,  8191,  8192,  16383, 16384, 22271,
                                     22272, 22273, 22274, 22275, 22528, 22529, 24063, 24064, 24065, 44544, 44545};
    for (size_t len : lengths) {
        bytes data(pattern.begin(), pattern.begin() + static_cast<long>(len));
        std::string what = "one code per byte, " + std::to_string(len);
        trip_result r = round_trip(data, make_options(false, false), what, 2048);
        EXPECT_EQ(r.stats.codes, len) << what;
        EXPECT_EQ(r.stats.generations, (len - 1) / 22272 + 1) << what;
        round_trip(data, lzwc::options(), what + ", default options");
    }
}

TEST(LzwRoundTrip, EverySmallSizeOfVariedContent) {
    const bytes text = kit::prose_bytes(700, 8);
    const bytes pattern = one_code_per_byte();
    const bytes noise = random_bytes(700, 11);
    bytes abab(700);
    for (size_t i = 0; i < abab.size(); ++i) abab[i] = "ab"[i % 2];
    bytes generated = words(700, 'a', 12);
    const bytes zeros(700, 0);
    struct kind {
        const char* name;
        const bytes* data;
    };
    const kind kinds[] = {{"text", &text},       {"one code per byte", &pattern}, {"random", &noise},
                          {"abab", &abab},       {"words", &generated},           {"zeros", &zeros}};
    for (const kind& k : kinds) {
        ASSERT_GE(k.data->size(), 600u) << k.name;
        for (size_t n = 0; n <= 600; ++n) {
            bytes data(k.data->begin(), k.data->begin() + static_cast<long>(n));
            std::string what = std::string(k.name) + " " + std::to_string(n);
            round_trip(data, lzwc::options(), what, 64);
            round_trip(data, make_options(false, false), what + " without stored blocks", 64);
        }
    }
}

// ---- Progress ----

// Checks that the decoder printed exactly the percentages the stream's layout gives.
void check_progress(const trip_result& r, const std::string& what, uint16_t buffer) {
    std::vector<int> printed;
    ASSERT_TRUE(decode_helper::progress_values(r.fast.progress, &printed)) << what << ": malformed progress text";
    std::vector<int> expected = expected_progress(r, buffer);
    EXPECT_EQ(expected.size(), progress_count(r.stats.generation_codes)) << what;
    size_t n = std::min(printed.size(), expected.size());
    size_t first = n;
    for (size_t i = 0; i < n && first == n; ++i) {
        if (printed[i] != expected[i]) first = i;
    }
    if (first < n) {
        ADD_FAILURE() << what << ": percentage " << first << " is " << printed[first] << ", expected " << expected[first]
                      << " for the word ending at stream offset " << r.stats.progress_words_end[first] << " of "
                      << r.stream.size();
    }
    EXPECT_EQ(printed.size(), expected.size()) << what;
    for (int p : printed) EXPECT_LE(p, 100) << what;
}

TEST(LzwRoundTrip, ProgressFollowsTheStreamPosition) {
    struct sample {
        std::string name;
        bytes data;
        lzwc::options opt;
    };
    std::vector<sample> samples = {
        {"text", kit::prose_bytes(3u << 20, 9), lzwc::options()},
        {"one code per byte", one_code_per_byte(), make_options(false, false)},
        {"zeros", bytes(30u << 20, 0), lzwc::options()},
        {"words then random", words(200000, 'a', 8), lzwc::options()},
    };
    bytes noise = random_bytes(100000, 9);
    samples[3].data.insert(samples[3].data.end(), noise.begin(), noise.end());
    for (const sample& s : samples) {
        trip_result r = round_trip(s.data, s.opt, s.name);
        EXPECT_GE(r.stats.progress_words_end.size(), 3u) << s.name;
        check_progress(r, s.name, 64512);
    }
}

TEST(LzwRoundTrip, ProgressNearTheEndOfShortStreams) {
    // Streams that end at or just after a progress point (codes 1792 and 3840), where one byte
    // more or less of the stream changes the percentage. 3840 codes of one byte each take
    // 43285 bits: the stream ends in a lone final byte right at the progress point.
    const bytes pattern = one_code_per_byte();
    for (size_t start : {size_t{1792}, size_t{3830}}) {
        for (size_t len = start; len < start + 40; ++len) {
            bytes data(pattern.begin(), pattern.begin() + static_cast<long>(len));
            std::string what = "one code per byte, " + std::to_string(len);
            trip_result r = round_trip(data, make_options(false, false), what, 256);
            ASSERT_EQ(r.stats.progress_words_end.size(), len < 3840 ? 1u : 2u) << what;
            if (len == 3840) {
                EXPECT_EQ(r.stream.size(), 43285u / 16 * 2 + 1) << "not the lone final byte this test counts on";
            }
            check_progress(r, what, 256);
        }
    }
}

}  // namespace
