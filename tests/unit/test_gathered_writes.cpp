// The output gathered into writes of 1 MiB against each piece written as it comes (the
// channel without its gather buffer, the reference): a disk that fills at every piece boundary
// (one byte before, at, one after) and inside pieces, and a stored entry whose archive ends
// at each of those points, for compressed text, compressed random bytes (stored blocks inside
// the stream) and a stored entry, on one thread and on four, with ample memory and with the
// buffers the memory caps make small, and a compressed entry longer than one stage of the
// parallel decoder's read-ahead on eight threads. Every field must be the reference's: whether the disk
// was found full, out.total, the bytes in the file, the progress text, and, when every write
// succeeded, the result, the early end, the CRC and the count of the bytes read. Every write
// of the gathered runs but the last must start and end on a 1 MiB boundary of the file.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "channel_fixture.h"
#include "codec/lzw.h"
#include "codec/parallel_parts.h"
#include "decoder_run.h"
#include "extract/decode_entry.h"
#include "kit/data.h"
#include "lzw_compress.h"
#include "platform/platform.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::channel_fixture;

// large_text: more packed bytes than one stage of the parallel decoder's read-ahead holds, so
// that its reads go on in the other stage while units of the first are decoded and written.
enum class entry_kind { text, random_lzw, stored, large_text };

struct gather_case {
    const char* name;
    entry_kind kind;
    unsigned threads;
    bool capped;  // io_buffer_size 5 KB, copy buffer 11264 bytes
};

void PrintTo(const gather_case& c, std::ostream* os) { *os << c.name; }

constexpr uint16_t AMPLE_IO = 64512, CAPPED_IO = 5120;
constexpr size_t AMPLE_CHUNK = 45056, CAPPED_CHUNK = 11264;
constexpr size_t NEAR_CAP = 12000;  // the copy buffer halves to 11264

struct entry_data {
    bytes original;
    bytes stored;  // what the archive holds for it
};

const entry_data& entry_of(entry_kind kind) {
    static entry_data made[4];
    entry_data& e = made[static_cast<int>(kind)];
    if (!e.original.empty()) return e;
    if (kind == entry_kind::text) {
        e.original = kit::text_bytes(2200000, 7);
    } else if (kind == entry_kind::large_text) {
        e.original = kit::prose_bytes(5000000, 7);
    } else {
        e.original = kit::random_bytes(kind == entry_kind::stored ? 1600000 : 1500000, 8);
    }
    e.stored = kind == entry_kind::stored ? e.original : lzwc::compress(e.original.data(), e.original.size());
    if (kind == entry_kind::large_text) {
        EXPECT_GT(e.stored.size(), STAGE_BYTES * 3 / 2) << "fits one stage";
    }
    return e;
}

struct outcome {
    bool write_failed = false;
    int16_t expand_result = 0;
    bool ended_early = false;
    uint64_t out_total = 0;
    uint16_t crc = 0;
    uint32_t in_total = 0;
    bytes file;
    std::string progress;
    std::vector<std::pair<uint64_t, size_t>> writes;  // of the gathered runs: where and how many

    // Every compared field, one per line, for a readable difference.
    std::string text() const {
        std::ostringstream s;
        s << "write_failed " << write_failed << "\nout_total " << out_total << "\nfile_size " << file.size()
          << "\nprogress " << progress.size() << " bytes";
        if (!write_failed)
            s << "\nexpand_result " << expand_result << "\nended_early " << ended_early << "\ncrc " << crc
              << "\nin_total " << in_total;
        return s.str() + "\n";
    }
};

// Records each gathered write before handing it on.
struct write_log {
    gather_target real;
    std::vector<std::pair<uint64_t, size_t>> writes;
    uint64_t at = 0;
    static size_t write(void* owner, const uint8_t* data, size_t count) {
        write_log& log = *static_cast<write_log*>(owner);
        log.writes.push_back({log.at, count});
        size_t stored = log.real.write(log.real.owner, data, count);
        log.at += stored;
        return stored;
    }
    static void show(void* owner, int percent) {
        write_log& log = *static_cast<write_log*>(owner);
        log.real.show(log.real.owner, percent);
    }
};

// One entry through the channel, gathered or piece by piece, on a disk that takes disk_room
// bytes, from an archive that holds the first `present` bytes of the entry's data.
outcome run_entry(channel_fixture& fx, const gather_case& c, bool gathered, uint64_t disk_room, size_t present) {
    const entry_data& e = entry_of(c.kind);
    static bytes gather_block(CHANNEL_GATHER_BYTES);
    fx.set_buffers(c.capped ? CAPPED_IO : AMPLE_IO);
    bytes archive(e.stored.begin(), e.stored.begin() + static_cast<std::ptrdiff_t>(std::min(present, e.stored.size())));
    fx.set_archive(archive, present >= e.stored.size() ? channel_fixture::next_entry_bytes() : bytes{});
    fx.open_output();
    fx.clear_progress();
    fx.start_entry(static_cast<uint32_t>(e.stored.size()));
    set_gather_buffer(channel, gathered ? gather_block.data() : nullptr);
    write_log log{channel.gather.target, {}, 0};
    channel.gather.target.owner = &log;
    channel.gather.target.write = write_log::write;
    channel.gather.target.show = write_log::show;
    // The decoder's prefix table needs the whole near heap: only the stored copy's buffer is
    // made small that way; the compressed entries' pieces are the small I/O buffers.
    plat::test_set_memory_caps(c.capped && c.kind == entry_kind::stored ? NEAR_CAP : 0, 0);
    plat::test_set_disk_room(disk_room);

    outcome o;
    {
        testkit::threads_scope threads(c.threads);
        uint8_t method = c.kind == entry_kind::stored ? METHOD_STORED : METHOD_LZW;
        entry_written w = write_entry(channel, method, static_cast<int32_t>(e.original.size()));
        EXPECT_FALSE(w.no_memory);
        o.write_failed = w.write_failed;
        o.expand_result = w.expand_result;
        o.ended_early = w.ended_early;
    }
    plat::test_set_disk_room(UINT64_MAX);
    plat::test_set_memory_caps(0, 0);
    channel.gather.target = log.real;
    set_gather_buffer(channel, nullptr);
    o.out_total = channel.io.out.total;
    o.crc = channel.io.in.crc;
    o.in_total = channel.io.in.total;
    o.file = fx.output_file();
    o.progress = fx.progress_text();
    o.writes = log.writes;
    return o;
}

// The points where the disk fills or the archive ends: 0 and 1, one byte before, at and one
// after each boundary of the pieces, the middle of a piece, and the same about each 1 MiB
// boundary and the end. Every boundary near the start, the end and each 1 MiB boundary,
// elsewhere every fourth, or every eighth of the small pieces of capped memory.
std::vector<uint64_t> points(uint64_t total, uint64_t piece) {
    std::set<uint64_t> s = {0, 1};
    uint64_t pieces = total / piece;
    uint64_t stride = pieces > 100 ? 16 : 4;
    for (uint64_t k = 1; k <= pieces + 1; ++k) {
        uint64_t b = k * piece;
        bool near_gather = b % GATHER_BYTES < 3 * piece || GATHER_BYTES - b % GATHER_BYTES < 3 * piece;
        if (!(k <= 3 || k + 3 >= pieces || near_gather || k % stride == 0)) continue;
        for (uint64_t p : {b - 1, b, b + 1, b - piece / 2}) s.insert(p);
    }
    for (uint64_t g = GATHER_BYTES; g < total; g += GATHER_BYTES)
        for (uint64_t p : {g - 1, g, g + 1}) s.insert(p);
    for (uint64_t p : {total - 1, total, total + 1}) s.insert(p);
    return std::vector<uint64_t>(s.begin(), s.end());
}

void expect_same(const outcome& got, const outcome& want, const std::string& what) {
    EXPECT_EQ(got.text(), want.text()) << what;
    EXPECT_EQ(got.progress, want.progress) << what << ": the progress text";
    EXPECT_EQ(testkit::first_difference(got.file, want.file), "") << what << ": the file";
}

// Every write but the last of a run that met no full disk starts and ends on a 1 MiB boundary.
void expect_gathered_writes(const outcome& o, const std::string& what) {
    if (o.write_failed) return;
    for (size_t i = 0; i + 1 < o.writes.size(); ++i) {
        EXPECT_EQ(o.writes[i].first % GATHER_BYTES, 0u) << what << ": write " << i;
        EXPECT_EQ(o.writes[i].second, GATHER_BYTES) << what << ": write " << i;
    }
}

class GatheredWrites : public ::testing::TestWithParam<gather_case> {};

TEST_P(GatheredWrites, DiskFullAtEveryPointEndsAsPieceByPiece) {
    const gather_case& c = GetParam();
    channel_fixture fx;
    const entry_data& e = entry_of(c.kind);
    uint64_t piece = c.kind == entry_kind::stored ? (c.capped ? CAPPED_CHUNK : AMPLE_CHUNK) : (c.capped ? CAPPED_IO : AMPLE_IO);
    int failed = 0;
    for (uint64_t room : points(e.original.size(), piece)) {
        std::string what = std::string(c.name) + ", disk room " + std::to_string(room);
        outcome want = run_entry(fx, {c.name, c.kind, 1, c.capped}, false, room, SIZE_MAX);
        outcome got = run_entry(fx, c, true, room, SIZE_MAX);
        expect_same(got, want, what);
        expect_gathered_writes(got, what);
        if (want.write_failed) ++failed;
        if (HasFailure()) break;
    }
    EXPECT_GT(failed, 10) << "the disk hardly ever filled";
    // With room for all, the whole entry is there and intact.
    outcome whole = run_entry(fx, c, true, UINT64_MAX, SIZE_MAX);
    EXPECT_FALSE(whole.write_failed);
    EXPECT_TRUE(whole.file == e.original);
    EXPECT_GE(whole.writes.size(), 2u);
    expect_gathered_writes(whole, c.name);
    if (c.kind == entry_kind::text || c.kind == entry_kind::large_text) {
        EXPECT_NE(whole.progress.find('%'), std::string::npos) << "no percentage to place";
    }
}

// The stored copy reads straight into the gathered buffer: an archive that ends at any point
// of a stored entry must end it as the copy through a buffer of its own did.
class GatheredStoredReads : public ::testing::TestWithParam<gather_case> {};

TEST_P(GatheredStoredReads, ArchiveEndingAtEveryPointEndsAsPieceByPiece) {
    const gather_case& c = GetParam();
    channel_fixture fx;
    const entry_data& e = entry_of(c.kind);
    uint64_t piece = c.capped ? CAPPED_CHUNK : AMPLE_CHUNK;
    int early = 0;
    for (uint64_t present : points(e.stored.size(), piece)) {
        std::string what = std::string(c.name) + ", archive holds " + std::to_string(present);
        outcome want = run_entry(fx, c, false, UINT64_MAX, present);
        outcome got = run_entry(fx, c, true, UINT64_MAX, present);
        expect_same(got, want, what);
        expect_gathered_writes(got, what);
        if (want.ended_early) ++early;
        if (HasFailure()) break;
    }
    EXPECT_GT(early, 10) << "the archive hardly ever ended early";
}

const gather_case CASES[] = {
    {"text_one_thread", entry_kind::text, 1, false},
    {"text_four_threads", entry_kind::text, 4, false},
    {"text_one_thread_capped", entry_kind::text, 1, true},
    {"text_four_threads_capped", entry_kind::text, 4, true},
    {"random_lzw_one_thread", entry_kind::random_lzw, 1, false},
    {"random_lzw_four_threads", entry_kind::random_lzw, 4, false},
    {"random_lzw_one_thread_capped", entry_kind::random_lzw, 1, true},
    {"random_lzw_four_threads_capped", entry_kind::random_lzw, 4, true},
    {"stored", entry_kind::stored, 1, false},
    {"stored_capped", entry_kind::stored, 1, true},
    {"large_text_eight_threads", entry_kind::large_text, 8, false},
};
const gather_case STORED_CASES[] = {
    {"stored", entry_kind::stored, 1, false},
    {"stored_capped", entry_kind::stored, 1, true},
};

std::string case_name(const ::testing::TestParamInfo<gather_case>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, GatheredWrites, ::testing::ValuesIn(CASES), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, GatheredStoredReads, ::testing::ValuesIn(STORED_CASES), case_name);

}  // namespace
