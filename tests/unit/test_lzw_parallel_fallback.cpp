// The parallel decoder when what it needs cannot be had: a thread that does not start (the
// writer, the first worker, a later one, or every one from some point on) and memory that is
// refused (its own blocks, or the tables the one-thread path needs too). Every such run must
// end exactly as the one-thread path ends under the same refusal: the same bytes, result,
// progress and every field of the channels and the decoder. For each stream and thread count,
// every start and every request a normal run makes is refused in turn.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "codec/parallel_decode.h"
#include "decoder_run.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "stream_builder.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::decode_outcome;
using testkit::decode_path;

// Clean generations between resets and stored blocks: work for the threads.
bytes clean_stream(unsigned seed, int generations) {
    std::mt19937 rng(seed);
    testkit::stream_builder b;
    for (int g = 0; g < generations; ++g) {
        b.random_codes(rng, 1);  // the first code
        while (b.generation_codes() < 256u + 512u * static_cast<unsigned>(g % 4) || !b.checkpoint_due()) {
            if (b.checkpoint_due()) b.go_on();
            else b.random_codes(rng, 1);
        }
        if (g % 2 == 0) b.reset(1);
        else b.stored_blocks({bytes(300 + g, static_cast<uint8_t>(g)), bytes{}});
    }
    b.random_codes(rng, 200);
    return b.bytes();
}

// Mostly stored blocks at its start: the decoder reads ahead, sees that, and decodes on the
// calling thread from its read-ahead.
bytes mostly_stored_stream() {
    std::mt19937 rng(9);
    testkit::stream_builder b;
    for (int g = 0; g < 6; ++g) {
        b.random_codes(rng, 1);
        while (!b.checkpoint_due()) b.random_codes(rng, 1);
        b.stored_blocks({bytes(20000, static_cast<uint8_t>(g)), bytes(9000, 7)});
    }
    b.random_codes(rng, 100);
    return b.bytes();
}

struct refusal {
    const char* what;
    bool threads;      // thread starts, else requests for memory
    bool every_later;  // the k-th and every one after it, else the k-th alone
};

const refusal REFUSALS[] = {
    {"thread start", true, false},
    {"thread starts from", true, true},
    {"memory request", false, false},
    {"memory requests from", false, true},
};

void plan(const refusal& r, unsigned k) {
    if (r.threads) plat::test_fail_thread_start(k, r.every_later);
    else plat::test_fail_allocation(k, r.every_later);
}

unsigned asked(const refusal& r) { return r.threads ? plat::test_thread_starts_asked() : plat::test_allocations_asked(); }

struct stream_case {
    const char* name;
    bytes data;
    bool starts_threads;  // a normal run decodes it on threads
};

TEST(ParallelFallback, EveryRefusalEndsAsTheOneThreadPath) {
    testkit::channel_fixture fx;
    const stream_case streams[] = {{"clean", clean_stream(1, 24), true},
                                    {"mostly_stored", mostly_stored_stream(), false}};
    for (const stream_case& s : streams) {
        for (uint16_t size : {uint16_t{1000}, uint16_t{64512}}) {
            for (unsigned threads : {2u, 4u, 8u}) {
                for (const refusal& r : REFUSALS) {
                    // How many a normal run asks for: each of them is refused in turn, and
                    // one more, which no run reaches.
                    unsigned starts;
                    {
                        testkit::threads_scope scope(threads);
                        plan(r, 0);
                        testkit::run_decoder(fx, s.data, decode_path::fast, size);
                        starts = asked(r);
                    }
                    if (!r.threads || s.starts_threads) {
                        ASSERT_GT(starts, 1u) << s.name;
                    }
                    for (unsigned k = 1; k <= starts + 1; ++k) {
                        SCOPED_TRACE(std::string(s.name) + ", buffers of " + std::to_string(size) + ", " +
                                     std::to_string(threads) + " threads, " + r.what + " " + std::to_string(k) +
                                     " refused");
                        // The reference: the one-thread path under the same refusal (it starts
                        // no thread, and asks only for its tables).
                        plan(r, k);
                        decode_outcome reference = testkit::run_decoder(fx, s.data, decode_path::plain, size);
                        decode_outcome got;
                        {
                            testkit::threads_scope scope(threads);
                            plan(r, k);
                            got = testkit::read_ahead_allowed(testkit::run_decoder(fx, s.data, decode_path::fast, size),
                                                              reference, s.data.size());
                        }
                        plan(r, 0);
                        EXPECT_EQ(testkit::first_difference(got.output, reference.output), "");
                        EXPECT_EQ(got.state_text(), reference.state_text());
                        EXPECT_EQ(got.progress, reference.progress);
                    }
                }
            }
        }
    }
}

// The fallback is not a way out for the tests only: a run with no refusal still decodes on
// the threads, so that the table above compares the parallel path, not two one-thread runs.
TEST(ParallelFallback, UnrefusedRunsUseTheThreads) {
    testkit::channel_fixture fx;
    bytes data = clean_stream(2, 24);
    testkit::threads_scope scope(4);
    uint64_t before = channel.decoder.generations_written;
    testkit::run_decoder(fx, data, decode_path::fast, 64512);
    EXPECT_GT(channel.decoder.generations_written, before);
    // With every thread start refused, none is decoded on a thread.
    before = channel.decoder.generations_written;
    plat::test_fail_thread_start(1, true);
    decode_outcome o = testkit::run_decoder(fx, data, decode_path::fast, 64512);
    plat::test_fail_thread_start(0);
    EXPECT_EQ(channel.decoder.generations_written, before);
    EXPECT_EQ(o.result, EXPAND_OK);
}

}  // namespace
