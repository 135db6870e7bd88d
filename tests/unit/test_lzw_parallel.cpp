// The parallel decoder against the plain steps on hand-made streams: clean generations
// between resets and stored blocks, a generation that is not clean after clean ones (its
// strings read entries that earlier generations left in the tables), a first code above 255
// and a code beyond next_code in the middle of a stream, and every cut of the stream's last
// bytes (the lone final byte, a cut inside a stored block), and a stream longer than two
// stages of the read-ahead cut anywhere. With 1 to 8 threads and buffers of many sizes, every
// field must be the plain path's, and the threads must have decoded generations where the
// stream has clean ones to give them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "codec/parallel_decode.h"
#include "codec/parallel_parts.h"
#include "decoder_run.h"
#include "kit/data.h"
#include "lzw_compress.h"
#include "stream_builder.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::decode_outcome;
using testkit::decode_path;

// A clean generation of `codes` codes: literals, entries already made and the entry being
// made, strings kept short.
void clean_generation(testkit::stream_builder& b, std::mt19937& rng, size_t codes) {
    b.first_code(rng() % 256);
    for (size_t i = 1; i < codes; ++i) {
        if (b.checkpoint_due()) b.go_on();
        unsigned next = b.next_code(), pick = rng() % 10, value = rng() % 256;
        if (pick < 5 && next > 256) value = 256 + rng() % (next - 256);
        else if (pick < 7) value = next;
        if ((value >= 256 && value < next && b.entry_length(value) > 200) || (value == next && b.old_string().size() > 200))
            value = rng() % 256;
        b.code(value);
    }
}

// Ends a generation at its checkpoint: a reset or stored blocks of odd, even and no bytes.
void end_generation(testkit::stream_builder& b, std::mt19937& rng, int how) {
    if (how % 2 == 0) {
        b.reset(1 + how % 3);
        return;
    }
    std::vector<bytes> blocks;
    for (size_t n : {size_t{1} + rng() % 300, size_t{2} * (rng() % 100), size_t{0}}) {
        bytes block(n);
        for (auto& x : block) x = static_cast<uint8_t>(rng());
        blocks.push_back(block);
    }
    b.stored_blocks(blocks);
}

struct case_stream {
    std::string name;
    bytes data;
    bool has_clean_generations;  // followed by another one: work the threads get
};

std::vector<case_stream> cases() {
    std::vector<case_stream> all;
    {
        std::mt19937 rng(1);
        testkit::stream_builder b;
        for (int g = 0; g < 14; ++g) {
            clean_generation(b, rng, 256 + 512 * (g % 5));
            end_generation(b, rng, g);
        }
        clean_generation(b, rng, 100);
        all.push_back({"clean_generations_resets_and_blocks", b.bytes(), true});
    }
    {
        // A generation whose first code is above 255 (it reads entry 300 of the tables the
        // clean generations left), then clean ones again.
        std::mt19937 rng(2);
        testkit::stream_builder b;
        for (int g = 0; g < 6; ++g) {
            clean_generation(b, rng, 768);
            end_generation(b, rng, g);
        }
        b.writer.field(300, 9);
        for (unsigned c : {256u, 257u, 65u, 300u}) b.writer.field(c, 9);
        for (int i = 0; i < 251; ++i) b.writer.field(static_cast<unsigned>(rng() % 256), 9);
        b.writer.field(0, 1).field(2, 2);  // a reset
        for (int g = 0; g < 4; ++g) {
            clean_generation(b, rng, 256);
            end_generation(b, rng, 2 * g);
        }
        clean_generation(b, rng, 50);
        bytes data = b.bytes();
        all.push_back({"first_code_above_255_after_clean_ones", data, true});
    }
    {
        // Many small clean generations, more than one batch of the threads takes, then a
        // generation whose first code is above 255 and whose strings read the tables.
        std::mt19937 rng(5);
        testkit::stream_builder b;
        for (int g = 0; g < 40; ++g) {
            clean_generation(b, rng, 256);
            end_generation(b, rng, 2 * g);
        }
        b.writer.field(260, 9);
        for (unsigned c : {256u, 258u, 300u, 511u}) b.writer.field(c, 9);
        b.writer.field(0, 7);
        all.push_back({"dirty_after_many_batches", b.bytes(), true});
    }
    {
        // A code beyond next_code in the middle of a generation after clean ones.
        std::mt19937 rng(3);
        testkit::stream_builder b;
        for (int g = 0; g < 5; ++g) {
            clean_generation(b, rng, 256);
            end_generation(b, rng, 2 * g);
        }
        b.writer.field(65, 9);
        for (int i = 0; i < 100; ++i) b.writer.field(static_cast<unsigned>(rng() % 256), 9);
        b.writer.field(400, 9);  // next_code is 357 here
        for (int i = 0; i < 154; ++i) b.writer.field(static_cast<unsigned>(256 + rng() % 100), 9);
        b.writer.field(0, 1).field(3, 2);
        for (int i = 0; i < 300; ++i) b.writer.field(static_cast<unsigned>(rng() % 256), 9);
        all.push_back({"code_beyond_next_code_after_clean_ones", b.bytes(), true});
    }
    {
        // Ends inside a stored block that follows clean generations.
        std::mt19937 rng(4);
        testkit::stream_builder b;
        for (int g = 0; g < 4; ++g) {
            clean_generation(b, rng, 768);
            end_generation(b, rng, g);
        }
        clean_generation(b, rng, 256);
        b.writer.field(1, 1);
        bytes block(900);
        for (auto& x : block) x = static_cast<uint8_t>(rng());
        b.writer.stored_with_count(2000, block);
        all.push_back({"cut_inside_a_stored_block", b.bytes(), true});
    }
    // Every cut of the last bytes: the lone final byte among them.
    std::vector<case_stream> cuts;
    for (const case_stream& c : all)
        for (size_t k = 1; k <= 3; ++k)
            cuts.push_back({c.name + "_less_" + std::to_string(k), bytes(c.data.begin(), c.data.end() - k), true});
    all.insert(all.end(), cuts.begin(), cuts.end());
    return all;
}

TEST(ParallelDecode, EveryFieldAsThePlainPath) {
    testkit::channel_fixture fx;
    for (const case_stream& c : cases()) {
        for (uint16_t size : {uint16_t{2}, uint16_t{5}, uint16_t{64}, uint16_t{1000}, uint16_t{4096}, uint16_t{65535}}) {
            decode_outcome plain = testkit::run_decoder(fx, c.data, decode_path::plain, size);
            for (unsigned threads = 1; threads <= 8; ++threads) {
                SCOPED_TRACE(c.name + ", buffers of " + std::to_string(size) + ", " + std::to_string(threads) + " threads");
                uint64_t before = channel.decoder.generations_written;
                testkit::threads_scope scope(threads);
                decode_outcome parallel = testkit::read_ahead_allowed(
                    testkit::run_decoder(fx, c.data, decode_path::fast, size), plain, c.data.size());
                EXPECT_EQ(testkit::first_difference(parallel.output, plain.output), "");
                EXPECT_EQ(parallel.state_text(), plain.state_text());
                EXPECT_EQ(parallel.progress, plain.progress);
                if (threads > 1 && c.has_clean_generations) {
                    EXPECT_GT(channel.decoder.generations_written, before);
                }
                if (threads == 1) {
                    EXPECT_EQ(channel.decoder.generations_written, before);
                }
            }
        }
    }
}

// After a generation that is not clean, decoded by the one-thread path in its turn, the threads
// take the clean generations again: every clean generation that another one follows is
// written from a thread's output, the dirty one's bytes lie between theirs, and every field is
// the plain path's.
TEST(ParallelDecode, ThreadsTakeOverAgainAfterAGenerationThatIsNotClean) {
    testkit::channel_fixture fx;
    std::mt19937 rng(7);
    testkit::stream_builder b;
    for (int g = 0; g < 3; ++g) {
        clean_generation(b, rng, 768);
        b.reset(1);
    }
    // Its first code and later ones read entries that the clean generations left.
    b.writer.field(300, 9);
    for (unsigned c : {256u, 257u, 700u, 300u}) b.writer.field(c, 9);
    for (int i = 0; i < 251; ++i) b.writer.field(static_cast<unsigned>(rng() % 256), 9);
    b.writer.field(0, 1).field(2, 2);  // the checkpoint after its 256th code: a reset
    const uint64_t clean_after = 10;
    for (uint64_t g = 0; g < clean_after; ++g) {
        clean_generation(b, rng, 256 + 512 * (g % 3));
        end_generation(b, rng, static_cast<int>(g));
    }
    clean_generation(b, rng, 100);
    bytes data = b.bytes();
    for (uint16_t size : {uint16_t{7}, uint16_t{1000}, uint16_t{65535}}) {
        decode_outcome plain = testkit::run_decoder(fx, data, decode_path::plain, size);
        for (unsigned threads = 2; threads <= 8; threads += 3) {
            SCOPED_TRACE("buffers of " + std::to_string(size) + ", " + std::to_string(threads) + " threads");
            uint64_t before = channel.decoder.generations_written;
            testkit::threads_scope scope(threads);
            decode_outcome parallel = testkit::read_ahead_allowed(
                testkit::run_decoder(fx, data, decode_path::fast, size), plain, data.size());
            EXPECT_EQ(testkit::first_difference(parallel.output, plain.output), "");
            EXPECT_EQ(parallel.state_text(), plain.state_text());
            EXPECT_EQ(parallel.progress, plain.progress);
            EXPECT_EQ(channel.decoder.generations_written - before, 3 + clean_after);
        }
    }
}

// A stream of more bytes than two stages of the read-ahead hold: the reads go on in the other
// stage while the units of the first are decoded and written, and come back to the first once
// those are written. Cut before, inside and after each stage's worth, and in the last bytes.
TEST(ParallelDecode, StreamOverSeveralStagesCutAnywhere) {
    testkit::channel_fixture fx;
    const bytes original = kit::prose_bytes(8000000, 3);
    const bytes whole = lzwc::compress(original.data(), original.size());
    ASSERT_GT(whole.size(), 2u * STAGE_BYTES) << "the stream fits two stages";
    std::vector<size_t> cuts = {whole.size(), whole.size() - 1, whole.size() - 2};
    for (size_t k = 1; k <= 2; ++k)
        for (size_t at : {k * STAGE_BYTES - 1, k * STAGE_BYTES, k * STAGE_BYTES + 1, k * STAGE_BYTES + STAGE_BYTES / 2})
            cuts.push_back(at);
    for (size_t cut : cuts) {
        bytes data(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        for (uint16_t size : {uint16_t{4096}, uint16_t{64512}}) {
            decode_outcome plain = testkit::run_decoder(fx, data, decode_path::plain, size);
            for (unsigned threads : {2u, 8u}) {
                SCOPED_TRACE("cut at " + std::to_string(cut) + ", buffers of " + std::to_string(size) + ", " +
                             std::to_string(threads) + " threads");
                uint64_t before = channel.decoder.generations_written;
                testkit::threads_scope scope(threads);
                decode_outcome parallel = testkit::read_ahead_allowed(
                    testkit::run_decoder(fx, data, decode_path::fast, size), plain, data.size());
                EXPECT_EQ(testkit::first_difference(parallel.output, plain.output), "");
                EXPECT_EQ(parallel.state_text(), plain.state_text());
                EXPECT_EQ(parallel.progress, plain.progress);
                EXPECT_GT(channel.decoder.generations_written, before);
            }
        }
    }
}

}  // namespace
