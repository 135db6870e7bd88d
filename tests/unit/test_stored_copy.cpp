// The stored method: chunks of the copy buffer's size, the CRC and both totals, the end of
// the archive inside or before a request, the buffer halved where the near heap is short,
// a write the disk cuts short and no memory, and the ends of the run they lead to.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/records.h"
#include "channel_fixture.h"
#include "codec/stored.h"
#include "extract/decode_entry.h"
#include "syscall_counter.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::channel_fixture;
using testkit::io_call_counter;


bytes pattern(size_t n) {
    bytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// The size of every piece handed to the channel's write, which it passes on, for the life of
// the object.
class piece_log {
public:
    piece_log() : wrapped_(channel.io.sink) {
        sizes_.clear();
        channel.io.sink.owner = this;
        channel.io.sink.write = record;
    }
    ~piece_log() { channel.io.sink = wrapped_; }
    piece_log(const piece_log&) = delete;
    piece_log& operator=(const piece_log&) = delete;
    const std::vector<unsigned>& sizes() const { return sizes_; }

private:
    static bool record(void* owner, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
        piece_log& log = *static_cast<piece_log*>(owner);
        log.sizes_.push_back(unsigned{count_a} + count_b);
        return log.wrapped_.write(log.wrapped_.owner, a, count_a, b, count_b);
    }
    std::vector<unsigned> sizes_;
    codec_sink wrapped_;
};

// The copy buffer the near heap gives: 45056 bytes, halved while more than the cap.
size_t copy_buffer_size(size_t near_cap) {
    size_t size = 45056;
    while (near_cap != 0 && size > near_cap) size /= 2;
    return size;
}

struct copy_case {
    const char* name;
    int32_t count;         // the entry's original_size
    size_t file_bytes;     // bytes of the entry in the archive file
    bool more_after;       // whether the next entry's bytes follow in the file
    size_t near_cap;       // 0: the near heap gives 45056
    long long reads;       // read calls expected
    bool warning;          // whether the archive is found to end early (extraction then warns)
};

void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

class StoredCopy : public ::testing::TestWithParam<copy_case> {};

TEST_P(StoredCopy, CopiesInChunksOfTheBuffer) {
    const copy_case& c = GetParam();
    channel_fixture fx;
    io_call_counter counter;
    bytes data = pattern(c.file_bytes);
    fx.set_archive(data, c.more_after ? channel_fixture::next_entry_bytes() : bytes{});
    fx.open_output();
    fx.start_entry(0);
    plat::test_set_memory_caps(c.near_cap, 0);
    channel.io.in.crc = 0x1234;  // copy_stored sets it to 0 itself
    warning_total = 1;

    int16_t result;
    testkit::io_calls calls;
    std::vector<unsigned> pieces;
    {
        piece_log log;
        counter.start();
        result = copy_stored(channel.decoder, channel.io, c.count);
        calls = counter.calls();
        pieces = log.sizes();
    }

    EXPECT_EQ(result, c.warning ? STORED_ENDED_EARLY : STORED_OK);

    size_t copied = c.count <= 0 ? 0 : std::min(static_cast<size_t>(c.count), c.file_bytes);
    bytes want(data.begin(), data.begin() + copied);
    // One piece per chunk of the copy buffer's size, the last one holding the rest.
    std::vector<unsigned> want_pieces;
    size_t chunk = copy_buffer_size(c.near_cap);
    for (size_t done = 0; done < copied; done += chunk)
        want_pieces.push_back(static_cast<unsigned>(std::min(chunk, copied - done)));
    EXPECT_EQ(pieces, want_pieces);
    EXPECT_EQ(fx.output_file(), want);
    EXPECT_EQ(channel.io.in.crc, crc16_block(0, want.data(), want.size()));
    EXPECT_EQ(channel.io.in.total, copied);
    EXPECT_EQ(channel.io.out.total, copied);
    EXPECT_EQ(fx.archive_position(), static_cast<int64_t>(copied)) << "read beyond the entry";
    // The copy says nothing itself: the early end is its result, for the extraction to warn
    // of (its place on the line is a process test's).
    EXPECT_EQ(fx.message_text(), "");
    EXPECT_EQ(warning_total, 1);
    if (counter.available()) {
        EXPECT_EQ(calls.reads, c.reads);
        // One write per read that got bytes; the read that got none is followed by none.
        EXPECT_EQ(calls.writes, c.reads - (c.warning ? 1 : 0)) << "one write per chunk";
    }
}

const size_t K44 = 45056;

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredCopy,
    ::testing::Values(
        copy_case{"zero_bytes", 0, 10, true, 0, 0, false},
        copy_case{"zero_bytes_smallest_buffer", 0, 10, true, 176, 0, false},
        copy_case{"negative_size_copies_nothing", -1, 10, true, 0, 0, false},
        copy_case{"most_negative_size_copies_nothing", INT32_MIN, 10, true, 0, 0, false},
        copy_case{"one_byte", 1, 1, true, 0, 1, false},
        copy_case{"exact_multiple_no_extra_read", 2 * K44, 2 * K44, true, 0, 2, false},
        copy_case{"one_buffer_and_a_bit", K44 + 1, K44 + 1, true, 0, 2, false},
        copy_case{"buffer_22528_when_45056_refused", 100000, 100000, true, 45055, 5, false},
        copy_case{"buffer_11264_when_45056_and_22528_refused", 100000, 100000, true, 22527, 9, false},
        copy_case{"buffer_11264_exactly", 100000, 100000, true, 11264, 9, false},
        copy_case{"buffer_176_smallest", 1000, 1000, true, 351, 6, false},
        copy_case{"archive_ends_inside_last_request", K44 + 100, K44 + 50, false, 0, 2, false},
        copy_case{"archive_ends_inside_earlier_request", 3 * K44, K44 + 10, false, 0, 3, true},
        copy_case{"archive_ends_where_a_request_begins", 2 * K44, K44, false, 0, 2, true},
        copy_case{"archive_ends_before_the_entry", 5, 0, false, 0, 1, true},
        copy_case{"small_buffer_archive_ends_early", 1000, 500, false, 176, 4, true}),
    [](const ::testing::TestParamInfo<copy_case>& info) { return info.param.name; });

// The copy buffer is taken even for an empty entry: with not even 176 bytes the copy reads
// and writes nothing and says so, and the entry's extraction ends the run.
TEST(StoredCopy, NoBufferEvenForZeroBytesIsNoMemory) {
    for (int32_t count : {0, 100}) {
        SCOPED_TRACE("count " + std::to_string(count));
        channel_fixture fx;
        io_call_counter counter;
        fx.set_archive(pattern(100));
        fx.open_output();
        fx.start_entry(0);
        plat::test_set_memory_caps(175, 0);
        counter.start();
        EXPECT_EQ(copy_stored(channel.decoder, channel.io, count), STORED_NO_MEMORY);
        testkit::io_calls calls = counter.calls();
        if (counter.available()) {
            EXPECT_EQ(calls.reads, 0);
            EXPECT_EQ(calls.writes, 0);
        }
        EXPECT_EQ(channel.io.in.total, 0u);
        EXPECT_EQ(channel.io.out.total, 0u);
    }
}

TEST(StoredCopyDeathTest, NoBufferEvenForZeroBytesEndsWithStatus20) {
    channel_fixture fx;
    fx.set_archive({});
    fx.open_output();
    auto body = [&] {
        plat::test_set_memory_caps(175, 0);
        err_stream = stderr;
        fx.start_entry(0);
        decode_entry(METHOD_STORED, 0);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(20), "^ERROR: Out of memory\n$");
}

// A write that stores fewer bytes than the chunk. Rows: the size of the entry, whether the
// file takes part of a write, and the chunk whose write fails (counted from 1).
struct stored_full_case {
    const char* name;
    int32_t count;
    bool takes_part;
    int failing_chunk;
};

void PrintTo(const stored_full_case& c, std::ostream* os) { *os << c.name; }

class StoredCopyFullDeathTest : public ::testing::TestWithParam<stored_full_case> {};

const char STORED_TEMP_NAME[] = "$0000815.ZAF";

// Files may grow to 50000 bytes (the collected stderr included): the first chunk fits, the
// second is cut short.
rlim_t size_limit(bool takes_part) { return takes_part ? 50000 : 0; }

// The copy stops at the failed write and says so: no read or write after it, and only the
// chunks before it counted as written. In a child process, which reports in its exit status.
TEST_P(StoredCopyFullDeathTest, WriteFailureStopsTheCopy) {
    const stored_full_case& c = GetParam();
    channel_fixture fx;
    fx.set_archive(pattern(static_cast<size_t>(c.count)));
    auto body = [&] {
        io_call_counter counter;
        fx.open_full_output(STORED_TEMP_NAME, size_limit(c.takes_part));
        fx.start_entry(0);
        counter.start();
        if (copy_stored(channel.decoder, channel.io, c.count) != STORED_WRITE_FAILED) _exit(3);
        testkit::io_calls calls = counter.calls();
        if (counter.available() && (calls.reads != c.failing_chunk || calls.writes != c.failing_chunk)) _exit(4);
        if (channel.io.out.total != 45056u * static_cast<unsigned>(c.failing_chunk - 1)) _exit(5);
        if (channel.io.in.total != std::min<uint32_t>(45056u * static_cast<unsigned>(c.failing_chunk), c.count)) _exit(6);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
    remove((fx.dir + "/" + STORED_TEMP_NAME).c_str());
}

// The entry's extraction turns it into status 25 with the message, and the temporary file
// is deleted.
TEST_P(StoredCopyFullDeathTest, DiskFullEndsRunWithStatus25) {
    const stored_full_case& c = GetParam();
    channel_fixture fx;
    std::string temp_file = fx.dir + "/" + STORED_TEMP_NAME;
    fx.set_archive(pattern(static_cast<size_t>(c.count)));
    auto body = [&] {
        fx.open_full_output(STORED_TEMP_NAME, size_limit(c.takes_part));
        err_stream = stderr;
        fx.start_entry(0);
        decode_entry(METHOD_STORED, c.count);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(25), "^ERROR: Out of disk space on drive C:, giving up\\.\n$");
    EXPECT_NE(access(temp_file.c_str(), F_OK), 0) << "temporary file left behind";
    remove(temp_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredCopyFullDeathTest,
                         ::testing::Values(stored_full_case{"first_chunk_takes_nothing", 100, false, 1},
                                           stored_full_case{"second_chunk_takes_part", 2 * 45056, true, 2},
                                           stored_full_case{"last_short_chunk_takes_part", 45056 + 9000, true, 2}),
                         [](const ::testing::TestParamInfo<stored_full_case>& info) { return info.param.name; });

}  // namespace
