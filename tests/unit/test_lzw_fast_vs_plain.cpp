// The fast path against the plain steps: on random bytes, on well-formed streams and on
// damaged copies of them, with buffer sizes that split words, strings and stored blocks at
// every boundary, both must leave the same bytes, result, progress text and every field of
// the channels, the bit reader and the decoder. Each stream is written to a file before it is
// run, so that a crash leaves its reproducer; a stream that shows a difference is kept under
// its own name.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "decoder_run.h"
#include "stream_builder.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::decode_outcome;
using testkit::decode_path;

struct named_stream {
    std::string name;
    bytes data;
    bytes expected;  // for a well-formed stream, its bytes; otherwise unused
    bool well_formed;
};

bytes random_bytes(std::mt19937& rng, size_t n) {
    bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

named_stream valid_stream(const std::string& name, uint32_t seed, size_t codes, unsigned reset_pct,
                          unsigned stored_pct, unsigned max_block) {
    std::mt19937 rng(seed);
    testkit::stream_builder b;
    b.random_codes(rng, codes, reset_pct, stored_pct, max_block);
    return {name, b.bytes(), b.expected, true};
}

std::vector<named_stream> random_streams() {
    std::vector<named_stream> s;
    std::mt19937 rng(20240601);
    for (size_t n : {0, 1, 2, 3, 4, 5, 9, 17, 64, 255, 1000, 4000})
        for (int k = 0; k < 2; ++k) s.push_back({"random_" + std::to_string(n) + "_" + std::to_string(k), random_bytes(rng, n), {}, false});
    // Mostly zero bits: long runs of literal 0 and small codes.
    for (int k = 0; k < 3; ++k) {
        bytes b = random_bytes(rng, 3000);
        for (auto& x : b) x = static_cast<uint8_t>(x & (k == 0 ? 0x01 : k == 1 ? 0x11 : 0x80));
        s.push_back({"sparse_" + std::to_string(k), b, {}, false});
    }
    return s;
}

std::vector<named_stream> valid_streams() {
    return {
        valid_stream("short_one_generation", 1, 200, 0, 0, 0),
        valid_stream("widening_and_stored", 2, 3000, 5, 30, 40),
        valid_stream("many_resets_and_blocks", 3, 6000, 25, 40, 9),
        valid_stream("big_blocks", 4, 4000, 0, 50, 300),
        valid_stream("huge_blocks", 5, 2500, 0, 60, 5000),
        valid_stream("full_generations", 6, 25000, 0, 0, 0),
        valid_stream("full_generations_with_blocks", 7, 24000, 0, 5, 100),
    };
}

// Generations whose output runs to megabytes: the longest entry so far used again and
// again (each use makes an entry one byte longer), the entry being made, recent entries, and
// entries made long ago, whose strings lie far back in the output. Several times the fast
// path's window of recent output, so that it moves on and strings leave it.
named_stream long_output_stream(const std::string& name, uint32_t seed, size_t codes, size_t max_string,
                                unsigned stored_pct) {
    std::mt19937 rng(seed);
    testkit::stream_builder b;
    unsigned longest = 0;
    for (size_t i = 0; i < codes; ++i) {
        if (b.needs_first_code()) {
            b.first_code(rng() % 256);
            longest = 0;
            continue;
        }
        if (b.checkpoint_due()) {
            if (rng() % 100 < stored_pct) b.stored_blocks({random_bytes(rng, rng() % 3000)});
            else b.go_on();
            continue;
        }
        unsigned nc = b.next_code();
        unsigned pick = rng() % 100;
        unsigned value = rng() % 256;
        if (pick < 40) value = longest;
        else if (pick < 60) value = nc;
        else if (pick < 80 && nc > 256) value = nc - 1 - rng() % std::min(8u, nc - 256);
        else if (pick < 90 && nc > 256) value = 256 + rng() % (nc - 256);
        size_t len = value == nc ? b.old_string().size() + 1 : b.entry_length(value);
        if (len > max_string) value = rng() % 256;
        b.code(value);
        size_t made = b.entry_length(nc);
        if (made <= max_string && made >= b.entry_length(longest)) longest = nc;
    }
    return {name, b.bytes(), b.expected, true};
}

std::vector<named_stream> long_output_streams() {
    std::vector<named_stream> s = {long_output_stream("long_strings", 41, 30000, 300, 0),
                                   long_output_stream("long_strings_blocks", 42, 30000, 200, 4)};
    for (const named_stream& x : s)
        if (x.expected.size() < (2u << 20)) ADD_FAILURE() << x.name << " decodes to only " << x.expected.size() << " bytes";
    // Damaged copies: generations that are no longer clean, far into the output.
    std::mt19937 rng(43);
    for (int m = 0; m < 3; ++m) {
        bytes d = s[0].data;
        d[d.size() / 8 + rng() % (d.size() / 2)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        s.push_back({"long_strings_flipped_" + std::to_string(m), d, {}, false});
    }
    return s;
}

std::vector<named_stream> mutated_streams() {
    std::vector<named_stream> out;
    std::mt19937 rng(77);
    std::vector<named_stream> bases = {valid_stream("a", 11, 2500, 5, 30, 40),
                                       valid_stream("b", 12, 5000, 0, 10, 600),
                                       valid_stream("c", 13, 18000, 0, 3, 50)};
    for (const named_stream& base : bases) {
        for (int m = 0; m < 8; ++m) {
            bytes d = base.data;
            std::string what;
            switch (m % 4) {
                case 0: {  // a few flipped bits
                    int flips = 1 + rng() % 5;
                    for (int i = 0; i < flips; ++i) d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                    what = "flips";
                    break;
                }
                case 1:  // cut short
                    d.resize(rng() % d.size());
                    what = "cut";
                    break;
                case 2:  // a byte inserted
                    d.insert(d.begin() + rng() % d.size(), static_cast<uint8_t>(rng()));
                    what = "insert";
                    break;
                default:  // a stretch overwritten with random bytes
                    for (size_t i = rng() % d.size(), n = 0; i < d.size() && n < 64; ++i, ++n)
                        d[i] = static_cast<uint8_t>(rng());
                    what = "smear";
                    break;
            }
            out.push_back({"mutated_" + base.name + "_" + what + "_" + std::to_string(m), d, {}, false});
        }
    }
    return out;
}

std::vector<uint16_t> every_small_size() {
    std::vector<uint16_t> sizes;
    for (uint16_t s = 2; s <= 40; ++s) sizes.push_back(s);
    sizes.push_back(64512);
    return sizes;
}

std::string scratch(const std::string& name) {
    std::string dir = ::testing::TempDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + name;
}

void compare_paths(const std::vector<named_stream>& streams, const std::vector<uint16_t>& sizes) {
    testkit::channel_fixture fx;
    const std::string current = scratch("zaf_fast_vs_plain_current.bin");
    for (const named_stream& s : streams) {
        testkit::write_whole_file(current, s.data);
        for (uint16_t size : sizes) {
            decode_outcome plain = testkit::run_decoder(fx, s.data, decode_path::plain, size);
            decode_outcome fast = testkit::run_decoder(fx, s.data, decode_path::fast, size);
            // The parallel path, with 2 to 8 threads as the size goes.
            const unsigned threads = 2 + size % 7;
            decode_outcome parallel;
            {
                testkit::threads_scope scope(threads);
                parallel = testkit::read_ahead_allowed(testkit::run_decoder(fx, s.data, decode_path::fast, size), plain,
                                                       s.data.size());
            }
            std::string diff = testkit::first_difference(fast.output, plain.output);
            std::string parallel_diff = testkit::first_difference(parallel.output, plain.output);
            bool same = diff.empty() && fast.state_text() == plain.state_text() && fast.progress == plain.progress;
            bool same_parallel = parallel_diff.empty() && parallel.state_text() == plain.state_text() &&
                                 parallel.progress == plain.progress;
            if (!same_parallel) {
                std::string kept = scratch("zaf_parallel_vs_plain_" + s.name + ".bin");
                testkit::write_whole_file(kept, s.data);
                ADD_FAILURE() << "stream " << s.name << " (kept in " << kept << "), buffers of " << size << ", "
                              << threads << " threads: parallel and plain differ\n output: "
                              << (parallel_diff.empty() ? "same" : parallel_diff) << "\n parallel:\n"
                              << parallel.state_text() << " plain:\n" << plain.state_text()
                              << (parallel.progress == plain.progress ? "" : " progress texts differ\n");
                return;
            }
            bool right = !s.well_formed || (plain.result == EXPAND_OK && plain.output == s.expected);
            if (!same || !right) {
                std::string kept = scratch("zaf_fast_vs_plain_" + s.name + ".bin");
                testkit::write_whole_file(kept, s.data);
                ADD_FAILURE() << "stream " << s.name << " (kept in " << kept << "), buffers of " << size
                              << (same ? "" : ": fast and plain differ") << (right ? "" : ": plain output wrong")
                              << "\n output: " << (diff.empty() ? "same" : diff) << "\n fast:\n"
                              << fast.state_text() << " plain:\n" << plain.state_text()
                              << (fast.progress == plain.progress ? "" : " progress texts differ\n")
                              << (right ? "" : "expected: " + testkit::first_difference(plain.output, s.expected));
                return;
            }
        }
    }
    remove(current.c_str());
}

// An output limit below, at and above the stream's size: both paths stop at the same place,
// soon after the limit is passed, and a limit the output never passes changes nothing.
TEST(FastVsPlain, OutputLimit) {
    testkit::channel_fixture fx;
    std::vector<named_stream> streams = valid_streams();
    streams.push_back(long_output_streams()[1]);
    for (const named_stream& s : streams) {
        const uint64_t size_of_output = s.expected.size();
        for (uint64_t limit : {uint64_t{0}, uint64_t{1}, size_of_output / 3, size_of_output - 1, size_of_output,
                               size_of_output + 1}) {
            if (limit > size_of_output) continue;  // a stream with no output
            for (uint16_t size : {uint16_t{2}, uint16_t{7}, uint16_t{1021}, uint16_t{64512}}) {
                if (size < 1000 && size_of_output > 100000) continue;  // megabytes two bytes at a time
                decode_outcome plain = testkit::run_decoder(fx, s.data, decode_path::plain, size, limit);
                decode_outcome fast = testkit::run_decoder(fx, s.data, decode_path::fast, size, limit);
                SCOPED_TRACE(s.name + ", limit " + std::to_string(limit) + ", buffers of " + std::to_string(size));
                EXPECT_EQ(testkit::first_difference(fast.output, plain.output), "");
                EXPECT_EQ(fast.state_text(), plain.state_text());
                EXPECT_EQ(fast.progress, plain.progress);
                for (unsigned threads : {2u, 5u, 8u}) {
                    testkit::threads_scope scope(threads);
                    decode_outcome parallel = testkit::read_ahead_allowed(
                        testkit::run_decoder(fx, s.data, decode_path::fast, size, limit), plain, s.data.size());
                    EXPECT_EQ(testkit::first_difference(parallel.output, plain.output), "") << threads << " threads";
                    EXPECT_EQ(parallel.state_text(), plain.state_text()) << threads << " threads";
                    EXPECT_EQ(parallel.progress, plain.progress) << threads << " threads";
                }
                if (limit >= size_of_output) {
                    EXPECT_EQ(plain.result, EXPAND_OK);
                    EXPECT_TRUE(plain.output == s.expected);
                } else {
                    // Past the limit by less than one full buffer and one string.
                    EXPECT_GT(plain.output.size(), limit);
                    EXPECT_LE(plain.output.size(), limit + 2u * size + 32768u);
                    EXPECT_EQ(testkit::first_difference(plain.output, bytes(s.expected.begin(), s.expected.begin() + plain.output.size())), "");
                }
            }
        }
    }
}

// A write that the disk cuts short, at the first piece, a later one and the last one the
// decoder writes: lzw_expand returns EXPAND_WRITE_FAILED and asks for no other write; the
// pieces before it stay written and counted, and both buffers are left empty. Both paths stop
// at the same place, and so does the fast loop on an input and output of the test's own.
TEST(FastVsPlain, WriteFailure) {
    testkit::channel_fixture fx;
    std::vector<named_stream> streams = valid_streams();
    streams.push_back(long_output_streams()[1]);
    for (const named_stream& s : streams) {
        for (uint16_t size : {uint16_t{2}, uint16_t{7}, uint16_t{1021}, uint16_t{64512}}) {
            if (size < 1000 && s.expected.size() > 100000) continue;  // megabytes two bytes at a time
            const int pieces = static_cast<int>(s.expected.size() / size);  // written before the flush
            for (int fail_from : {0, 1, pieces / 2, pieces - 1, pieces}) {
                if (fail_from < 0 || fail_from > pieces) continue;
                SCOPED_TRACE(s.name + ", buffers of " + std::to_string(size) + ", write " +
                             std::to_string(fail_from) + " of " + std::to_string(pieces) + " fails");
                decode_outcome plain = testkit::run_decoder(fx, s.data, decode_path::plain, size, UINT64_MAX, fail_from);
                decode_outcome fast = testkit::run_decoder(fx, s.data, decode_path::fast, size, UINT64_MAX, fail_from);
                decode_outcome own = testkit::run_decoder(fx, s.data, decode_path::own_source, size, UINT64_MAX, fail_from);
                for (unsigned threads : {2u, 4u, 8u}) {
                    testkit::threads_scope scope(threads);
                    decode_outcome parallel = testkit::read_ahead_allowed(
                        testkit::run_decoder(fx, s.data, decode_path::fast, size, UINT64_MAX, fail_from), plain,
                        s.data.size());
                    EXPECT_EQ(testkit::first_difference(parallel.output, plain.output), "") << threads << " threads";
                    EXPECT_EQ(parallel.state_text(), plain.state_text()) << threads << " threads";
                    EXPECT_EQ(parallel.progress, plain.progress) << threads << " threads";
                }
                EXPECT_EQ(testkit::first_difference(fast.output, plain.output), "");
                EXPECT_EQ(fast.state_text(), plain.state_text());
                EXPECT_EQ(fast.progress, plain.progress);
                EXPECT_EQ(own.output, plain.output);
                EXPECT_EQ(own.result, plain.result);
                EXPECT_EQ(own.write_calls, plain.write_calls);
                if (fail_from == pieces) {
                    // No write fails while decoding: the last one is the flush's.
                    EXPECT_EQ(plain.result, EXPAND_OK);
                    EXPECT_EQ(plain.write_calls, pieces);
                    EXPECT_TRUE(plain.output == s.expected);
                    continue;
                }
                const size_t kept = static_cast<size_t>(fail_from) * size;
                EXPECT_EQ(plain.result, EXPAND_WRITE_FAILED);
                EXPECT_EQ(plain.write_calls, fail_from + 1) << "a write after the failed one";
                EXPECT_EQ(plain.out_total, kept);
                EXPECT_EQ(plain.out_pos, 0u);
                EXPECT_EQ(plain.in_pos, 0u);
                EXPECT_EQ(plain.in_len, 0u);
                EXPECT_EQ(plain.arena_used_after, 0u) << "tables not given back";
                EXPECT_EQ(testkit::first_difference(plain.output, bytes(s.expected.begin(), s.expected.begin() + kept)), "");
            }
        }
    }
}

TEST(FastVsPlain, RandomBytes) { compare_paths(random_streams(), every_small_size()); }
TEST(FastVsPlain, WellFormedStreams) { compare_paths(valid_streams(), every_small_size()); }
TEST(FastVsPlain, DamagedStreams) { compare_paths(mutated_streams(), every_small_size()); }
// Outputs of megabytes, with fewer sizes: odd ones that never divide the output evenly.
TEST(FastVsPlain, LongOutputs) { compare_paths(long_output_streams(), {37, 1021, 4096, 40000, 64512}); }

}  // namespace
