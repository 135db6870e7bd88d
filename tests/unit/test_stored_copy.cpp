// The stored method: chunks of the copy buffer's size, the CRC and both totals, the end of
// the archive inside or before a request, the buffer halved where the near heap is short,
// and the disk-full and out-of-memory ends of the run.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "channel_fixture.h"
#include "codec/stored.h"
#include "syscall_counter.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::channel_fixture;
using testkit::io_call_counter;

const char EOF_WARNING[] = "WARNING: Unexpected EOF, ignoring...\n";

bytes pattern(size_t n) {
    bytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

struct copy_case {
    const char* name;
    int32_t count;         // the entry's original_size
    size_t file_bytes;     // bytes of the entry in the archive file
    bool more_after;       // whether the next entry's bytes follow in the file
    size_t near_cap;       // 0: the near heap gives 45056
    long long reads;       // read calls expected
    bool warning;          // whether the end-of-file warning is expected
};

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
    running_crc = 0x1234;  // copy_stored sets it to 0 itself
    warning_total = 1;

    counter.start();
    copy_stored(archive_handle, out_handle, c.count);
    testkit::io_calls calls = counter.calls();

    size_t copied = c.count <= 0 ? 0 : std::min(static_cast<size_t>(c.count), c.file_bytes);
    bytes want(data.begin(), data.begin() + copied);
    EXPECT_EQ(fx.output_file(), want);
    EXPECT_EQ(running_crc, crc16_block(0, want.data(), want.size()));
    EXPECT_EQ(in_total, copied);
    EXPECT_EQ(out_total, copied);
    EXPECT_EQ(fx.archive_position(), static_cast<int64_t>(copied)) << "read beyond the entry";
    EXPECT_EQ(fx.message_text(), c.warning ? EOF_WARNING : "");
    EXPECT_EQ(warning_total, c.warning ? 1 + 72 : 1);
    if (counter.available()) {
        EXPECT_EQ(calls.reads, c.reads);
        // One write per read that got bytes; the read that got none is followed by the
        // warning's one write instead.
        EXPECT_EQ(calls.writes, c.reads) << "one write per chunk, and one for the warning";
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

// The copy buffer is taken even for an empty entry: with not even 176 bytes the run ends.
TEST(StoredCopyDeathTest, NoBufferEvenForZeroBytesEndsWithStatus20) {
    channel_fixture fx;
    fx.set_archive({});
    fx.open_output();
    auto body = [&] {
        plat::test_set_memory_caps(175, 0);
        err_stream = stderr;
        copy_stored(archive_handle, out_handle, 0);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(20), "^ERROR: Out of memory\n$");
}

// A write that stores fewer bytes than the chunk: status 25, the message, and the temporary
// file deleted. Rows: the size of the entry and whether the file takes part of a write.
struct stored_full_case {
    const char* name;
    int32_t count;
    bool takes_part;
};

class StoredCopyFullDeathTest : public ::testing::TestWithParam<stored_full_case> {};

TEST_P(StoredCopyFullDeathTest, DiskFullEndsRunWithStatus25) {
    const stored_full_case& c = GetParam();
    channel_fixture fx;
    const char temp_name[] = "$0000815.ZAF";
    std::string temp_file = fx.dir + "/" + temp_name;
    fx.set_archive(pattern(static_cast<size_t>(c.count)));
    auto body = [&] {
        if (c.takes_part) {
            if (chdir(fx.dir.c_str()) != 0) _exit(99);
            strcpy(temp_path, temp_name);
            out_handle = ::open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            cleanup_handle = out_handle;
            signal(SIGXFSZ, SIG_IGN);
            // Files grow to 50000 bytes and no further (the collected stderr included).
            struct rlimit limit = {50000, 50000};
            setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            out_handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            cleanup_handle = 0;
        }
        if (out_handle < 0) _exit(98);
        err_stream = stderr;
        copy_stored(archive_handle, out_handle, c.count);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(25), "^ERROR: Out of disk space on drive C:, giving up\\.\n$");
    EXPECT_NE(access(temp_file.c_str(), F_OK), 0) << "temporary file left behind";
    remove(temp_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredCopyFullDeathTest,
                         ::testing::Values(stored_full_case{"first_chunk_takes_nothing", 100, false},
                                           stored_full_case{"second_chunk_takes_part", 2 * 45056, true},
                                           stored_full_case{"last_short_chunk_takes_part", 45056 + 9000, true}),
                         [](const ::testing::TestParamInfo<stored_full_case>& info) { return info.param.name; });

}  // namespace
