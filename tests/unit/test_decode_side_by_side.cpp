// Two decodes at once in one process, each in a context, buffers, arena, source and sink of its
// own, on two threads of the platform's: each must give exactly what it gives alone (the
// bytes, the result, the percentages, the CRC and the totals). A decoder that kept any state
// of a decode in a file static (a workspace, a replay, a count) would mix the two.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "codec/decode_context.h"
#include "codec/fast_loop.h"
#include "codec/lzw.h"
#include "codec/parallel_decode.h"
#include "kit/data.h"
#include "lzw_compress.h"
#include "platform/threads.h"

namespace {

using bytes = std::vector<uint8_t>;

// One decode's own everything. The source hands out at most 3000 bytes per read, so that the
// reads cross the buffer's ends; the sink collects the pieces and the percentages.
struct decode_job {
    const bytes* stream = nullptr;
    size_t read_pos = 0;
    bytes output;
    std::string progress;
    bytes in_buf, out_buf, arena_block;
    arena_state arena_of_job{};
    std::unique_ptr<fast_workspace> work{new fast_workspace};
    decode_context ctx;
    codec_io io;
    int16_t result = 0;

    static unsigned read(void* owner, uint8_t* dst, unsigned count) {
        decode_job& j = *static_cast<decode_job*>(owner);
        size_t n = std::min<size_t>({count, 3000, j.stream->size() - j.read_pos});
        std::copy(j.stream->begin() + static_cast<long>(j.read_pos), j.stream->begin() + static_cast<long>(j.read_pos + n), dst);
        j.read_pos += n;
        return static_cast<unsigned>(n);
    }
    static bool write(void* owner, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
        decode_job& j = *static_cast<decode_job*>(owner);
        j.output.insert(j.output.end(), a, a + count_a);
        j.output.insert(j.output.end(), b, b + count_b);
        return true;
    }
    static void show(void* owner, int percent) {
        static_cast<decode_job*>(owner)->progress += std::to_string(percent) + " ";
    }

    decode_job(const bytes& data, unsigned threads, uint16_t buffer_size) : stream(&data) {
        in_buf.assign(buffer_size, 0xCC);
        out_buf.assign(buffer_size, 0xCC);
        arena_block.assign(2 * TABLE_SIZE, 0);
        arena_of_job = {arena_block.data(), static_cast<uint32_t>(arena_block.size()), 0};
        ctx.work = work.get();
        ctx.arena = &arena_of_job;
        set_decode_threads(ctx, threads);
        ctx.parallel_min_packed = 0;
        io.in.buf = in_buf.data();
        io.in.size = buffer_size;
        io.out.buf = out_buf.data();
        io.out.size = buffer_size;
        io.source = codec_source{this, read};
        io.sink = codec_sink{this, write, show, {}};
    }

    void run() {
        read_pos = 0;
        output.clear();
        progress.clear();
        start_entry(io, static_cast<uint32_t>(stream->size()));
        result = lzw_expand(ctx, io);
        flush_output(io);
    }

    static void run_on_thread(void* self) { static_cast<decode_job*>(self)->run(); }

    std::string fields() const {
        return "result " + std::to_string(result) + ", crc " + std::to_string(io.in.crc) + ", in " +
               std::to_string(io.in.total) + ", out " + std::to_string(io.out.total) + ", arena " +
               std::to_string(arena_of_job.used);
    }
};

struct side_by_side_case {
    const char* name;
    unsigned threads_a, threads_b;  // 1: the one-thread fast loop; more: the parallel decoder
};

void PrintTo(const side_by_side_case& c, std::ostream* os) { *os << c.name; }

class SideBySide : public ::testing::TestWithParam<side_by_side_case> {};

TEST_P(SideBySide, EachDecodesAsItDoesAlone) {
    const side_by_side_case& c = GetParam();
    // Text of long generations and prose of many shorter ones, each a few MiB of output, so
    // that the two runs overlap for many buffers.
    const bytes stream_a = lzwc::compress(kit::text_bytes(3u << 20, 5));
    const bytes stream_b = lzwc::compress(kit::prose_bytes(3u << 20, 8));
    decode_job a(stream_a, c.threads_a, 64512), b(stream_b, c.threads_b, 20000);

    a.run();
    b.run();
    const bytes alone_a = a.output, alone_b = b.output;
    const std::string progress_a = a.progress, progress_b = b.progress, fields_a = a.fields(), fields_b = b.fields();
    ASSERT_EQ(a.result, EXPAND_OK);
    ASSERT_EQ(alone_a, kit::text_bytes(3u << 20, 5));
    ASSERT_EQ(alone_b, kit::prose_bytes(3u << 20, 8));
    ASSERT_FALSE(progress_a.empty());
    ASSERT_FALSE(progress_b.empty());
    // The parallel ones did decode on their threads.
    EXPECT_EQ(a.ctx.generations_written > 0, c.threads_a > 1);
    EXPECT_EQ(b.ctx.generations_written > 0, c.threads_b > 1);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        plat::thread* ta = plat::start_thread(decode_job::run_on_thread, &a);
        plat::thread* tb = plat::start_thread(decode_job::run_on_thread, &b);
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tb, nullptr);
        plat::join_thread(ta);
        plat::join_thread(tb);
        EXPECT_TRUE(a.output == alone_a) << "the first decode's bytes differ from its run alone";
        EXPECT_TRUE(b.output == alone_b) << "the second decode's bytes differ from its run alone";
        EXPECT_EQ(a.progress, progress_a);
        EXPECT_EQ(b.progress, progress_b);
        EXPECT_EQ(a.fields(), fields_a);
        EXPECT_EQ(b.fields(), fields_b);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SideBySide,
                         ::testing::Values(side_by_side_case{"BothOnOneThread", 1, 1},
                                           side_by_side_case{"OneThreadBesideParallel", 1, 3},
                                           side_by_side_case{"BothParallel", 2, 3}),
                         [](const ::testing::TestParamInfo<side_by_side_case>& info) { return info.param.name; });

}  // namespace
