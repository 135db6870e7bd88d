// The compressor's levels: every level's stream decodes through the stub's decoder (both of
// its paths) to exactly its input, whole and in pieces, and is the same bytes for any number
// of threads; the fastest level takes the longest match at every code, the default and the
// smallest take shorter ones where they pay; levels 2 to 8 are the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data.h"
#include "lzw_compress.h"
#include "piece_stream.h"
#include "unit/decode_helper.h"
#include "unit/stream_model.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t P = lzwc::PIECE_SIZE;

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

void expect_round_trip(const bytes& stream, const bytes& data, const std::string& what) {
    for (bool plain : {false, true}) {
        decode_helper::decoded d = decode_helper::decode(stream, plain, 4096);
        EXPECT_EQ(d.result, 0) << what;
        long diff = decode_helper::first_difference(d.bytes, data);
        EXPECT_EQ(diff, -1) << what << (plain ? " (plain)" : " (fast)") << ": first difference at " << diff;
    }
}

struct sample {
    std::string name;
    bytes data;
};

std::vector<sample> samples() {
    bytes prose = kit::prose_bytes(150000, 1);
    bytes moved = prose;
    for (uint8_t& b : moved) b = static_cast<uint8_t>(b + 128);
    return {
        {"prose", kit::prose_bytes(400000, 2)},
        {"source", kit::source_bytes(200000, 3)},
        {"program", kit::program_bytes(300000, 4)},
        {"zeros", bytes(300000, 0)},
        {"log", repeated("2026-12-22 11:34:00 INFO request served in 12 ms from cache   \n", 300000)},
        {"text, noise, text", joined({kit::prose_bytes(50000, 5), kit::random_bytes(70000, 6), kit::prose_bytes(50000, 7)})},
        {"prose, then moved up", joined({prose, moved})},
        {"short", kit::prose_bytes(300, 8)},
    };
}

class LzwLevel : public testing::TestWithParam<int> {};

TEST_P(LzwLevel, EveryKindDecodesToItsInput) {
    const int level = GetParam();
    for (const sample& s : samples()) {
        const std::string what = s.name + " at level " + std::to_string(level);
        lzwc::options opt = lzwc::level_options(level);
        bytes stream = lzwc::compress(s.data, opt);
        expect_round_trip(stream, s.data, what);
        stream_model::reading m = stream_model::read(stream, s.data);
        EXPECT_EQ(m.error, "") << what;
        if (level == lzwc::FASTEST_LEVEL) {
            EXPECT_EQ(m.shorter_codes(), 0u) << what << ": a code shorter than its longest match";
            EXPECT_EQ(m.duplicates(), 0u) << what;
        }
        if (HasFailure()) return;
    }
}

// Every length of a repeated line ends the input at another place relative to the look
// ahead, a shorter code and a checkpoint.
TEST_P(LzwLevel, EveryLengthOfARepeatedLine) {
    const int level = GetParam();
    const bytes line = repeated("ab ab abc abc abcd abcd abcde\n", 3000);
    for (size_t n = 0; n <= line.size(); n += (n < 400 ? 1 : 41)) {
        bytes data(line.begin(), line.begin() + static_cast<long>(n));
        expect_round_trip(lzwc::compress(data, lzwc::level_options(level)), data,
                          "length " + std::to_string(n) + " at level " + std::to_string(level));
        if (HasFailure()) return;
    }
}

bytes streamed(const bytes& data, unsigned threads, int level) {
    size_t at = 0;
    bytes out;
    lzwc::stream_io io;
    io.read = [&](uint8_t* buf, size_t size) {
        std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size), buf);
        at += size;
        return true;
    };
    io.write = [&](const uint8_t* p, size_t size) {
        out.insert(out.end(), p, p + size);
        return true;
    };
    EXPECT_TRUE(lzwc::compress_stream(data.size(), threads, io, level));
    return out;
}

// In pieces: the same bytes on 1, 2 and 8 threads, decoding to the input; where every cut
// hands the generation on (zeros, the log), the stream of the whole input at once, which
// needs every piece's last choice to have seen the bytes the whole compression saw.
TEST_P(LzwLevel, PiecesGiveTheSameBytesOnAnyThreads) {
    const int level = GetParam();
    struct piece_input {
        std::string name;
        bytes data;
        bool whole;
    };
    const piece_input inputs[] = {
        {"text", kit::text_bytes(2 * P + P / 3, 9), false},
        {"zeros", bytes(2 * P + 77, 0), true},
        {"log", repeated("2026-12-22 10:00:00 INFO request served in 1234 ms from cache\n", 2 * P + 5), true},
        {"zeros, then text", joined({bytes(P + P / 2, 0), kit::text_bytes(P, 10)}), false},
    };
    for (const piece_input& in : inputs) {
        const std::string what = in.name + " at level " + std::to_string(level);
        bytes one = streamed(in.data, 1, level);
        for (unsigned threads : {2u, 8u})
            EXPECT_EQ(decode_helper::first_difference(streamed(in.data, threads, level), one), -1)
                << what << ", " << threads << " threads";
        if (in.whole) {
            EXPECT_EQ(one, lzwc::compress(in.data, lzwc::level_options(level))) << what;
        }
        expect_round_trip(one, in.data, what);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzwLevel, testing::Values(lzwc::FASTEST_LEVEL, lzwc::DEFAULT_LEVEL, lzwc::SMALLEST_LEVEL),
                         [](const testing::TestParamInfo<int>& i) { return "level" + std::to_string(i.param); });

// The levels between are the default's; the default and the smallest take shorter codes on
// text, and each level is smaller than the one before it on prose (the smallest level is not
// smaller on every input: on this test kit's made-up programs it is 0.5% larger).
TEST(LzwLevels, TheDefaultBetweenAndSmallerAtEachStep) {
    const bytes prose = kit::prose_bytes(400000, 11);
    const bytes program = kit::program_bytes(400000, 12);
    const bytes fastest = lzwc::compress(prose, lzwc::level_options(lzwc::FASTEST_LEVEL));
    const bytes normal = lzwc::compress(prose, lzwc::level_options(lzwc::DEFAULT_LEVEL));
    const bytes smallest = lzwc::compress(prose, lzwc::level_options(lzwc::SMALLEST_LEVEL));
    for (int level = 2; level <= 8; ++level)
        EXPECT_EQ(lzwc::compress(prose, lzwc::level_options(level)), normal) << "level " << level;
    EXPECT_GT(stream_model::read(normal, prose).shorter_codes(), 0u);
    EXPECT_GT(stream_model::read(smallest, prose).shorter_codes(), 0u);
    EXPECT_LT(normal.size(), fastest.size()) << "prose";
    EXPECT_LT(smallest.size(), normal.size()) << "prose";
    EXPECT_LT(lzwc::compress(program, lzwc::level_options(lzwc::DEFAULT_LEVEL)).size(),
              lzwc::compress(program, lzwc::level_options(lzwc::FASTEST_LEVEL)).size())
        << "program";
}

}  // namespace
