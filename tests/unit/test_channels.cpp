// The input channel (limit, refills, CRC, the totals) and the output channel (the full buffer
// written at once, the flush, the disk-full rule) over real files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "channel_fixture.h"
#include "syscall_counter.h"

namespace {

using bytes = std::vector<uint8_t>;
using testkit::channel_fixture;
using testkit::io_call_counter;

bytes pattern(size_t n) {
    bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x80 + i * 13);  // many above 0x7F
    return b;
}

uint16_t crc_of(const bytes& b, size_t n) { return crc16_block(0, b.data(), n); }

// Rows: buffer size and entry size; the entry is read to its end and once more.
struct read_case {
    uint16_t buffer;
    uint32_t packed;
};

class InputChannel : public ::testing::TestWithParam<read_case> {};

TEST_P(InputChannel, ReadsExactlyThePackedSizeInWholeBuffers) {
    const read_case& c = GetParam();
    channel_fixture fx;
    io_call_counter counter;
    if (!counter.available()) GTEST_SKIP() << "no /proc/self/io";
    bytes entry = pattern(c.packed);
    fx.set_buffers(c.buffer);
    fx.set_archive(entry);
    fx.start_entry(c.packed);
    running_crc = 0;

    counter.start();
    for (uint32_t i = 0; i < c.packed; ++i) {
        int16_t b = get_byte();
        ASSERT_EQ(b, entry[i]) << "byte " << i;
        EXPECT_EQ(in_prev_total + in_pos, i + 1) << "consumed count after byte " << i;
        EXPECT_EQ(in_prev_total, i / c.buffer * c.buffer);
        EXPECT_LE(in_pos, in_len);
        EXPECT_LE(in_total, in_limit);
    }
    long long expected_reads = (c.packed + c.buffer - 1) / c.buffer;
    EXPECT_EQ(counter.calls().reads, expected_reads);
    EXPECT_EQ(in_total, c.packed);
    EXPECT_EQ(running_crc, crc_of(entry, c.packed));

    // The end: -1 with no read at all, and again on the next call.
    counter.start();
    EXPECT_EQ(get_byte(), -1);
    EXPECT_EQ(get_byte(), -1);
    EXPECT_EQ(counter.calls().reads, 0) << "a read after the last byte of the entry";
    EXPECT_EQ(in_pos, 0u);
    EXPECT_EQ(in_len, 0u);
    EXPECT_EQ(in_total, c.packed);
    EXPECT_EQ(running_crc, crc_of(entry, c.packed));
    EXPECT_EQ(fx.archive_position(), static_cast<int64_t>(c.packed)) << "read into the next entry";
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputChannel,
                         ::testing::Values(read_case{4, 0}, read_case{4, 1}, read_case{4, 3}, read_case{4, 4},
                                           read_case{4, 5}, read_case{4, 12}, read_case{4, 13},
                                           read_case{2, 2}, read_case{3, 9}, read_case{64, 640},
                                           read_case{64512, 64512}, read_case{64512, 2 * 64512},
                                           read_case{64512, 2 * 64512 + 1}),
                         [](const ::testing::TestParamInfo<read_case>& info) {
                             return "buffer_" + std::to_string(info.param.buffer) + "_packed_" +
                                    std::to_string(info.param.packed);
                         });

TEST(InputChannelEnd, PackedSizeZeroReadsNothing) {
    channel_fixture fx;
    io_call_counter counter;
    fx.set_archive({1, 2, 3});
    fx.start_entry(0);
    running_crc = 0;
    counter.start();
    EXPECT_EQ(get_byte(), -1);
    if (counter.available()) {
        EXPECT_EQ(counter.calls().reads, 0);
    }
    EXPECT_EQ(running_crc, 0);
    EXPECT_EQ(in_total, 0u);
    EXPECT_EQ(fx.archive_position(), 0);
}

TEST(InputChannelEnd, ArchiveEndingEarlyGivesWhatWasRead) {
    channel_fixture fx;
    io_call_counter counter;
    bytes entry = pattern(10);
    fx.set_buffers(4);
    fx.set_archive(entry, {});  // the file ends after 10 of the 25 bytes
    fx.start_entry(25);
    running_crc = 0;
    counter.start();
    for (size_t i = 0; i < entry.size(); ++i) ASSERT_EQ(get_byte(), entry[i]);
    EXPECT_EQ(get_byte(), -1);
    if (counter.available()) {
        EXPECT_EQ(counter.calls().reads, 4) << "reads of 4, 4, 2 and one that got nothing";
    }
    EXPECT_EQ(in_total, 10u);
    EXPECT_EQ(in_prev_total, 8u);
    EXPECT_EQ(in_pos, 0u);
    EXPECT_EQ(in_len, 0u);
    EXPECT_EQ(running_crc, crc_of(entry, 10));
    EXPECT_EQ(get_byte(), -1);
    EXPECT_EQ(get_byte(), -1);
    EXPECT_EQ(in_total, 10u);
}

TEST(OutputChannel, ByteThatFillsTheBufferIsWrittenAtOnce) {
    channel_fixture fx;
    io_call_counter counter;
    fx.set_buffers(4);
    fx.open_output();
    fx.start_entry(0);
    counter.start();
    put_byte(0x141);  // the low 8 bits: 0x41
    put_byte(0x42);
    put_byte(0xFF);
    EXPECT_EQ(out_pos, 3u);
    EXPECT_EQ(out_total, 0u);
    EXPECT_TRUE(fx.output_file().empty());
    put_byte(-1);  // 0xFF
    EXPECT_EQ(out_pos, 0u);
    EXPECT_EQ(out_total, 4u);
    EXPECT_EQ(fx.output_file(), (bytes{0x41, 0x42, 0xFF, 0xFF}));
    if (counter.available()) {
        EXPECT_EQ(counter.calls().writes, 1);
    }
    put_byte(7);
    put_byte(8);
    flush_output();
    EXPECT_EQ(out_pos, 0u);
    EXPECT_EQ(out_total, 6u);
    EXPECT_EQ(fx.output_file(), (bytes{0x41, 0x42, 0xFF, 0xFF, 7, 8}));
}

TEST(OutputChannel, FlushOfEmptyBufferMakesNoCall) {
    channel_fixture fx;
    io_call_counter counter;
    if (!counter.available()) GTEST_SKIP() << "no /proc/self/io";
    fx.set_buffers(4);
    out_handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);  // a write there would end the run
    ASSERT_GT(out_handle, 0);
    out_pos = 0;
    out_total = 7;
    counter.start();
    flush_output();
    write_block(out_handle, out_buf, 0);
    EXPECT_EQ(counter.calls().writes, 0);
    EXPECT_EQ(out_total, 7u);
}

// Disk full, from a full buffer (put_byte) or from the last partial one (flush_output), on a
// device that takes nothing or on a file that takes only part of the write.
enum class full_where { full_buffer, last_partial };
enum class full_how { takes_nothing, takes_part };

struct disk_full_case {
    const char* name;
    full_where where;
    full_how how;
};

class ChannelsDeathTest : public ::testing::TestWithParam<disk_full_case> {};

const char DISK_FULL_TEXT[] = "^ERROR: Out of disk space on drive C:, giving up\\.\n$";
const char TEMP_NAME[] = "$0004711.ZAF";

TEST_P(ChannelsDeathTest, DiskFullEndsRunWithStatus25) {
    const disk_full_case& c = GetParam();
    channel_fixture fx;
    std::string temp_file = fx.dir + "/" + TEMP_NAME;
    auto body = [&] {
        fx.set_buffers(64);
        if (c.how == full_how::takes_nothing) {
            out_handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            cleanup_handle = 0;
        } else {
            if (chdir(fx.dir.c_str()) != 0) _exit(99);
            strcpy(temp_path, TEMP_NAME);
            out_handle = ::open(TEMP_NAME, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            cleanup_handle = out_handle;
            signal(SIGXFSZ, SIG_IGN);
            // Files grow to 60 bytes and no further: the output takes part of a 64- or 63-byte
            // write, while the 49-byte message still fits where the test collects stderr.
            struct rlimit limit = {60, 60};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (out_handle < 0) _exit(98);
        err_stream = stderr;
        out_pos = 0;
        out_total = 0;
        int n = c.where == full_where::full_buffer ? 64 : 63;
        for (int i = 0; i < n; ++i) put_byte(i);
        flush_output();
        _exit(0);  // not reached when the disk-full rule holds
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(25), DISK_FULL_TEXT);
    EXPECT_NE(access(temp_file.c_str(), F_OK), 0) << "temporary file left behind";
    remove(temp_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelsDeathTest,
                         ::testing::Values(disk_full_case{"full_buffer_takes_nothing", full_where::full_buffer,
                                                          full_how::takes_nothing},
                                           disk_full_case{"last_partial_takes_nothing", full_where::last_partial,
                                                          full_how::takes_nothing},
                                           disk_full_case{"full_buffer_takes_part", full_where::full_buffer,
                                                          full_how::takes_part},
                                           disk_full_case{"last_partial_takes_part", full_where::last_partial,
                                                          full_how::takes_part}),
                         [](const ::testing::TestParamInfo<disk_full_case>& info) { return info.param.name; });

}  // namespace
