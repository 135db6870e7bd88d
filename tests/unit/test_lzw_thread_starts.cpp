// Create's compression when threads cannot be had: with the k-th thread start refused, alone
// or with every one after it, for every k up to the last start a normal run makes, the
// stream is the one-thread stream byte for byte. The input has pieces compressed ahead on
// threads, pieces that hand their generation on (whose followers are started only once that
// run ends) and a short last piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data.h"
#include "piece_stream.h"
#include "platform/threads.h"
#include "unit/decode_helper.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t P = lzwc::PIECE_SIZE;

bytes pieces_of_every_kind() {
    bytes data = kit::text_bytes(P + P / 2, 31);
    data.resize(data.size() + 2 * P, 0);
    bytes more = kit::text_bytes(P + P / 4, 32);
    data.insert(data.end(), more.begin(), more.end());
    return data;
}

const bytes& input() {
    static const bytes data = pieces_of_every_kind();
    return data;
}

bytes streamed(unsigned threads) {
    const bytes& data = input();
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
    EXPECT_TRUE(lzwc::compress_stream(data.size(), threads, io));
    EXPECT_EQ(at, data.size());
    return out;
}

const bytes& one_thread_stream() {
    static const bytes stream = [] {
        bytes s = streamed(1);
        decode_helper::decoded d = decode_helper::decode(s);
        EXPECT_EQ(decode_helper::first_difference(d.bytes, input()), -1) << "the one-thread stream";
        return s;
    }();
    return stream;
}

struct start_case {
    unsigned threads;
    bool every_later;
};

class RefusedThreadStarts : public testing::TestWithParam<start_case> {};

TEST_P(RefusedThreadStarts, GiveTheOneThreadStream) {
    const start_case c = GetParam();
    const bytes& expected = one_thread_stream();
    plat::test_fail_thread_start(0);
    EXPECT_EQ(streamed(c.threads), expected) << "no start refused";
    unsigned starts = plat::test_thread_starts_asked();
    ASSERT_GE(starts, 2u) << "a normal run compresses pieces ahead on threads";
    for (unsigned k = 1; k <= starts; ++k) {
        plat::test_fail_thread_start(k, c.every_later);
        bytes got = streamed(c.threads);
        unsigned asked = plat::test_thread_starts_asked();
        plat::test_fail_thread_start(0);
        EXPECT_GE(asked, k) << "start " << k << " was never asked for";
        EXPECT_EQ(decode_helper::first_difference(got, expected), -1)
            << c.threads << " threads, start " << k << (c.every_later ? " and every later one" : "") << " refused";
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Create, RefusedThreadStarts,
                         testing::Values(start_case{2, false}, start_case{2, true}, start_case{4, false},
                                         start_case{4, true}, start_case{8, false}, start_case{8, true}),
                         [](const testing::TestParamInfo<start_case>& i) {
                             return "j" + std::to_string(i.param.threads) + (i.param.every_later ? "_and_later" : "");
                         });

}  // namespace
