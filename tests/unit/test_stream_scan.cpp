// The scan of a code stream into generations and stored blocks, against the plain decoder:
// the bytes it counts for clean generations and stored blocks, the progress it places, the
// cut points it reports for hand-made streams, and the same segments whether the bytes arrive
// at once or a few at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "codec/stream_scan.h"
#include "decoder_run.h"
#include "stream_builder.h"

namespace {

using bytes = std::vector<uint8_t>;

// Sums up one scan. An unclean generation adds nothing to output and clears all_clean, so output
// can stand for the decoder's whole output only while all_clean is true.
struct scanned {
    std::vector<stream_segment> segments;
    bool all_clean = true;
    uint64_t output = 0;  // of clean generations and stored blocks
};

// Scans the whole stream, handed to the scanner `step` bytes at a time (0: all at once),
// reading every code or stepping over them by their widths.
scanned scan(const bytes& stream, size_t step = 0, bool count_output = true) {
    // Being static, the scanner carries state from one call to the next, so start_scan has to run
    // before any bytes are handed over, and count_output is set anew on each call.
    static stream_scanner s;  // its length table is large
    start_scan(s);
    s.count_output = count_output;
    scanned r;
    // have is the length of the prefix handed over so far. The scanner gets the stream from its
    // first byte each time, with a larger length, and the last argument turns true once the prefix
    // is the whole stream: 16 bytes in steps of 7 give 7, 14, then 16 with true.
    size_t have = step == 0 ? stream.size() : std::min(step, stream.size());
    scan_bytes(s, stream.data(), 0, static_cast<uint32_t>(have), have == stream.size());
    for (;;) {
        stream_segment seg;
        scan_result got = scan_next(s, seg);
        if (got == SCAN_END) break;
        if (got == SCAN_NEED_MORE) {
            // With the whole stream handed over, have can't grow any more and the loop would spin
            // for ever. ADD_FAILURE records the failure without leaving the function, hence the
            // break.
            if (have == stream.size()) {
                ADD_FAILURE() << "the scan asks for more bytes than the whole stream";
                break;
            }
            have = std::min(have + step, stream.size());
            scan_bytes(s, stream.data(), 0, static_cast<uint32_t>(have), have == stream.size());
            continue;
        }
        r.segments.push_back(seg);
        // A stored block counts with the bytes really there, not the count in its header: a block
        // that claims 10 bytes and is cut after 4 adds 4.
        if (seg.kind == SEGMENT_STORED_BLOCK) r.output += seg.present;
        else if (seg.clean) r.output += seg.output;
        else r.all_clean = false;
        if (seg.end == ENDS_STREAM) break;
    }
    return r;
}

// The progress text the scan's points give, for buffers of buffer_size bytes.
std::string progress_from_scan(const scanned& r, size_t stream_size, uint16_t buffer_size) {
    // The scan knows nothing of buffers, so one scan serves every buffer size; buffer_size matters
    // just for points where the input ran out. With 2500 bytes and buffers of 1000 such a point
    // gives 2499 / 1000 * 1000 = 2000, shown as 80%. The minus one makes a stream of exactly 2000
    // bytes give 1000, the start of its last full buffer, rather than its end.
    std::string text;
    for (const stream_segment& g : r.segments) {
        for (unsigned i = 0; i < g.progress_count; ++i) {
            const progress_point& p = g.progress[i];
            // Once the input has run out, the count shown is where the last buffer began.
            uint32_t taken = p.ran_out ? static_cast<uint32_t>((stream_size - 1) / buffer_size * buffer_size) : p.taken;
            char field[32];
            // The four backspaces go back over the previous figure, three places and a percent
            // sign. taken * 100u is worked out in 32 bits, which is ample for the short streams
            // used here.
            snprintf(field, sizeof field, "\b\b\b\b%3d%%", static_cast<int16_t>(taken * 100u / stream_size));
            text += field;
        }
    }
    return text;
}

bytes random_bytes(std::mt19937& rng, size_t n) {
    bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Gives 37 streams: six built ones, each followed by four damaged copies, and seven of random
// bytes. The fixed seed repeats the same draws on each run, so adding or moving a draw changes the
// streams after it.
std::vector<bytes> streams_to_scan() {
    std::vector<bytes> all;
    std::mt19937 rng(515);
    for (int k = 0; k < 6; ++k) {
        testkit::stream_builder b;
        b.random_codes(rng, 3000 + 4000 * k, 10 * (k % 3), 20 * (k % 2), 1 + 50 * k);
        all.push_back(b.bytes());
        for (int m = 0; m < 4; ++m) {
            bytes d = b.bytes();
            // The first copy is cut at a random length, possibly 0; the other three have a single
            // bit flipped, so they always differ from the original.
            if (m == 0) d.resize(rng() % d.size());
            else d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            all.push_back(d);
        }
    }
    // Lengths 0 and 1 are too short for even one 9-bit code.
    for (size_t n : {0, 1, 2, 3, 5, 100, 3000}) all.push_back(random_bytes(rng, n));
    return all;
}

// Clean generations and stored blocks account for every byte the decoder writes, the
// progress falls where the decoder shows it, and handing the bytes in pieces changes nothing.
TEST(StreamScan, AgreesWithThePlainDecoder) {
    testkit::channel_fixture fx;
    for (const bytes& stream : streams_to_scan()) {
        // This scan, all at once and reading every code, is the reference for the decoder and for
        // the other scans below.
        scanned r = scan(stream);
        for (uint16_t size : {uint16_t{3}, uint16_t{1000}, uint16_t{64512}}) {
            testkit::decode_outcome plain = testkit::run_decoder(fx, stream, testkit::decode_path::plain, size);
            SCOPED_TRACE("stream of " + std::to_string(stream.size()) + " bytes, buffers of " + std::to_string(size));
            // Sizes can be compared only when every generation is clean, since the output of an
            // unclean one is not in r.output.
            if (r.all_clean) {
                EXPECT_EQ(plain.result, EXPAND_OK) << "a clean stream overflowed";
                EXPECT_EQ(r.output, plain.output.size());
            }
            // Damaged streams are compared here too, as long as the decoder reports EXPAND_OK. An
            // empty stream has no size to take a percentage of.
            if (plain.result == EXPAND_OK && !stream.empty()) {
                EXPECT_EQ(progress_from_scan(r, stream.size(), size), plain.progress);
            }
        }
        for (size_t step : {0, 1, 2, 7, 300}) {
            // Stepping over the codes finds the same segments, at the same places.
            scanned stepped = scan(stream, step, false);
            // The counts must match before the loop indexes both lists; ASSERT leaves the test
            // here, where EXPECT would go on and read past the shorter one.
            ASSERT_EQ(stepped.segments.size(), r.segments.size()) << "stepped, step " << step;
            for (size_t i = 0; i < r.segments.size(); ++i) {
                const stream_segment &a = stepped.segments[i], &b = r.segments[i];
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.end, b.end);
                EXPECT_EQ(a.after.taken, b.after.taken);
                EXPECT_EQ(a.after.bits_used, b.after.bits_used);
                EXPECT_EQ(a.after.word, b.after.word);
                EXPECT_EQ(a.codes, b.codes);
                EXPECT_EQ(a.next_code, b.next_code);
                ASSERT_EQ(a.progress_count, b.progress_count);
                for (unsigned k = 0; k < a.progress_count; ++k) EXPECT_EQ(a.progress[k].taken, b.progress[k].taken);
            }
            // Step 0 with output counted would just repeat the reference scan.
            if (step == 0) continue;
            scanned pieces = scan(stream, step);
            ASSERT_EQ(pieces.segments.size(), r.segments.size()) << "step " << step;
            for (size_t i = 0; i < r.segments.size(); ++i) {
                const stream_segment &a = pieces.segments[i], &b = r.segments[i];
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.end, b.end);
                EXPECT_EQ(a.start.taken, b.start.taken);
                EXPECT_EQ(a.after.taken, b.after.taken);
                EXPECT_EQ(a.codes, b.codes);
                EXPECT_EQ(a.output, b.output);
                EXPECT_EQ(a.present, b.present);
            }
        }
    }
}

// Each generation of a well-formed stream starts where the builder began it and decodes to
// the bytes the builder counted.
TEST(StreamScan, GenerationsOfAWellFormedStream) {
    testkit::stream_builder b;
    std::vector<size_t> starts, outputs;
    // Writes one generation and notes where it starts and how many bytes it adds to expected.
    // Every third code is next_code itself, the one still being defined. The checkpoint test comes
    // before a code, so a checkpoint due after the last one is left to the reset or stored_blocks
    // call that follows.
    auto generation = [&](unsigned codes) {
        starts.push_back(b.bytes_taken());
        size_t before = b.expected.size();
        b.first_code(65);
        for (unsigned i = 1; i < codes; ++i) {
            if (b.checkpoint_due()) b.go_on();
            b.code(i % 3 == 0 ? b.next_code() : 66);
        }
        outputs.push_back(b.expected.size() - before);
    };
    generation(256);
    b.reset(2);
    generation(1280);
    b.stored_blocks({{1, 2, 3}, {}, {4, 5, 6, 7}});
    generation(768);
    b.stored_blocks({{9}});
    generation(40);
    scanned r = scan(b.bytes());
    // The empty stored block in the middle of the first group is a segment of its own, with count
    // 0.
    ASSERT_EQ(r.segments.size(), 4u + 3u + 1u);
    const segment_kind kinds[] = {SEGMENT_GENERATION,   SEGMENT_GENERATION,   SEGMENT_STORED_BLOCK,
                                  SEGMENT_STORED_BLOCK, SEGMENT_STORED_BLOCK, SEGMENT_GENERATION,
                                  SEGMENT_STORED_BLOCK, SEGMENT_GENERATION};
    // Indexed by segment; the zeros at generations are fillers that are not compared.
    const uint16_t counts[] = {0, 0, 3, 0, 4, 0, 1, 0};
    // Counts generations apart from segments, because starts and outputs have four items while
    // there are eight segments.
    size_t g = 0;
    for (size_t i = 0; i < r.segments.size(); ++i) {
        const stream_segment& s = r.segments[i];
        SCOPED_TRACE("segment " + std::to_string(i));
        EXPECT_EQ(s.kind, kinds[i]);
        if (s.kind == SEGMENT_STORED_BLOCK) {
            EXPECT_EQ(s.count, counts[i]);
            EXPECT_EQ(s.present, counts[i]);
            continue;
        }
        EXPECT_TRUE(s.clean);
        EXPECT_EQ(s.start.taken, starts[g]);
        EXPECT_EQ(s.output, outputs[g]);
        ++g;
    }
    EXPECT_EQ(r.segments.back().end, ENDS_STREAM);
    EXPECT_EQ(r.segments[1].progress_count, 0u) << "1280 codes reach no 2048th";
    EXPECT_EQ(r.output, b.expected.size());
}

struct hand_made {
    const char* name;
    bytes stream;
    size_t segments;
    bool first_clean;
    uint32_t first_codes;
    uint64_t first_output;
    segment_end last_end;
};

// Packs value and width pairs into a stream. Two 9-bit codes and 6 zero bits fill exactly 3 bytes,
// and the padding is too short to be read as a third code.
bytes codes_then(std::vector<std::pair<unsigned, unsigned>> fields, size_t trailing_zero_bits = 0) {
    testkit::code_writer w;
    for (auto [value, width] : fields) w.field(value, width);
    w.field(0, static_cast<unsigned>(trailing_zero_bits));
    return w.bytes();
}

TEST(StreamScan, HandMadeCases) {
    // 256 codes of one byte each, a 1 bit, then a stored block that claims 10 bytes but holds 4.
    testkit::code_writer cut;
    cut.field(65, 9);
    for (int i = 1; i < 256; ++i) cut.field(66, 9);
    cut.field(1, 1).stored_with_count(10, {1, 2, 3, 4});
    // After the first code next_code is 256. So 256 is still valid and gives the previous string
    // plus its first byte, 1 + 2 = 3 bytes in all, while 257 makes the generation unclean. An
    // unclean generation still counts its codes but reports output 0.
    const hand_made rows[] = {
        {"empty", {}, 0, false, 0, 0, ENDS_STREAM},
        {"one byte", {0x20}, 0, false, 0, 0, ENDS_STREAM},
        {"first code 65 and seven zero bits", {0x20, 0x80}, 1, true, 1, 1, ENDS_STREAM},
        {"lone final byte completes the second code", {0x20, 0x90, 0x80}, 1, true, 2, 2, ENDS_STREAM},
        {"first code above 255", codes_then({{300, 9}, {65, 9}}, 6), 1, false, 2, 0, ENDS_STREAM},
        {"code beyond next_code", codes_then({{65, 9}, {257, 9}}, 6), 1, false, 2, 0, ENDS_STREAM},
        {"code at next_code stays clean", codes_then({{65, 9}, {256, 9}}, 6), 1, true, 2, 3, ENDS_STREAM},
        {"cut inside a stored block", cut.bytes(), 2, true, 256, 256, ENDS_STREAM},
    };
    for (const hand_made& row : rows) {
        SCOPED_TRACE(row.name);
        scanned r = scan(row.stream);
        ASSERT_EQ(r.segments.size(), row.segments);
        // Without segments, segments[0] and back() don't exist.
        if (row.segments == 0) continue;
        EXPECT_EQ(r.segments[0].clean, row.first_clean);
        EXPECT_EQ(r.segments[0].codes, row.first_codes);
        EXPECT_EQ(r.segments[0].output, row.first_output);
        EXPECT_EQ(r.segments.back().end, row.last_end);
    }
    // The rows look at the first segment and the last end, so the stored block's own fields are
    // checked here; the total is 256 + 4 = 260.
    scanned r = scan(cut.bytes());
    EXPECT_EQ(r.segments[0].end, FOLLOWED_BY_STORED_BLOCK);
    EXPECT_EQ(r.segments[1].count, 10u);
    EXPECT_EQ(r.segments[1].present, 4u);
    EXPECT_EQ(r.output, 260u);
}

}  // namespace
