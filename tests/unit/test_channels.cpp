// The input channel (limit, refills, CRC, the totals) and the output channel (the full buffer
// written at once, the flush, a write the disk cuts short, the disk-full end of the run) over
// real files.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/records.h"
#include "channel_fixture.h"
#include "code_writer.h"
#include "extract/decode_entry.h"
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

void PrintTo(const read_case& c, std::ostream* os) { *os << "buffer " << c.buffer << ", packed " << c.packed; }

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
    channel.io.in.crc = 0;

    counter.start();
    for (uint32_t i = 0; i < c.packed; ++i) {
        int16_t b = get_byte(channel.io);
        ASSERT_EQ(b, entry[i]) << "byte " << i;
        EXPECT_EQ(channel.io.in.prev_total + channel.io.in.pos, i + 1) << "consumed count after byte " << i;
        EXPECT_EQ(channel.io.in.prev_total, i / c.buffer * c.buffer);
        EXPECT_LE(channel.io.in.pos, channel.io.in.len);
        EXPECT_LE(channel.io.in.total, channel.io.in.limit);
    }
    long long expected_reads = (c.packed + c.buffer - 1) / c.buffer;
    EXPECT_EQ(counter.calls().reads, expected_reads);
    EXPECT_EQ(channel.io.in.total, c.packed);
    EXPECT_EQ(channel.io.in.crc, crc_of(entry, c.packed));

    // The end: -1 with no read at all, and again on the next call.
    counter.start();
    EXPECT_EQ(get_byte(channel.io), -1);
    EXPECT_EQ(get_byte(channel.io), -1);
    EXPECT_EQ(counter.calls().reads, 0) << "a read after the last byte of the entry";
    EXPECT_EQ(channel.io.in.pos, 0u);
    EXPECT_EQ(channel.io.in.len, 0u);
    EXPECT_EQ(channel.io.in.total, c.packed);
    EXPECT_EQ(channel.io.in.crc, crc_of(entry, c.packed));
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
    channel.io.in.crc = 0;
    counter.start();
    EXPECT_EQ(get_byte(channel.io), -1);
    if (counter.available()) {
        EXPECT_EQ(counter.calls().reads, 0);
    }
    EXPECT_EQ(channel.io.in.crc, 0);
    EXPECT_EQ(channel.io.in.total, 0u);
    EXPECT_EQ(fx.archive_position(), 0);
}

TEST(InputChannelEnd, ArchiveEndingEarlyGivesWhatWasRead) {
    channel_fixture fx;
    io_call_counter counter;
    bytes entry = pattern(10);
    fx.set_buffers(4);
    fx.set_archive(entry, {});  // the file ends after 10 of the 25 bytes
    fx.start_entry(25);
    channel.io.in.crc = 0;
    counter.start();
    for (size_t i = 0; i < entry.size(); ++i) ASSERT_EQ(get_byte(channel.io), entry[i]);
    EXPECT_EQ(get_byte(channel.io), -1);
    if (counter.available()) {
        EXPECT_EQ(counter.calls().reads, 4) << "reads of 4, 4, 2 and one that got nothing";
    }
    EXPECT_EQ(channel.io.in.total, 10u);
    EXPECT_EQ(channel.io.in.prev_total, 8u);
    EXPECT_EQ(channel.io.in.pos, 0u);
    EXPECT_EQ(channel.io.in.len, 0u);
    EXPECT_EQ(channel.io.in.crc, crc_of(entry, 10));
    EXPECT_EQ(get_byte(channel.io), -1);
    EXPECT_EQ(get_byte(channel.io), -1);
    EXPECT_EQ(channel.io.in.total, 10u);
}

TEST(OutputChannel, ByteThatFillsTheBufferIsWrittenAtOnce) {
    channel_fixture fx;
    io_call_counter counter;
    fx.set_buffers(4);
    fx.open_output();
    fx.start_entry(0);
    counter.start();
    put_byte(channel.io, 0x141);  // the low 8 bits: 0x41
    put_byte(channel.io, 0x42);
    put_byte(channel.io, 0xFF);
    EXPECT_EQ(channel.io.out.pos, 3u);
    EXPECT_EQ(channel.io.out.total, 0u);
    EXPECT_TRUE(fx.output_file().empty());
    put_byte(channel.io, -1);  // 0xFF
    EXPECT_EQ(channel.io.out.pos, 0u);
    EXPECT_EQ(channel.io.out.total, 4u);
    EXPECT_EQ(fx.output_file(), (bytes{0x41, 0x42, 0xFF, 0xFF}));
    if (counter.available()) {
        EXPECT_EQ(counter.calls().writes, 1);
    }
    put_byte(channel.io, 7);
    put_byte(channel.io, 8);
    EXPECT_TRUE(flush_output(channel.io));
    EXPECT_EQ(channel.io.out.pos, 0u);
    EXPECT_EQ(channel.io.out.total, 6u);
    EXPECT_EQ(fx.output_file(), (bytes{0x41, 0x42, 0xFF, 0xFF, 7, 8}));
}

TEST(OutputChannel, FlushOfEmptyBufferMakesNoCall) {
    channel_fixture fx;
    io_call_counter counter;
    if (!counter.available()) GTEST_SKIP() << "no /proc/self/io";
    fx.set_buffers(4);
    fx.output_handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);  // a write there would fail
    ASSERT_GT(fx.output_handle, 0);
    fx.start_entry(0);
    channel.io.out.total = 7;
    counter.start();
    EXPECT_TRUE(flush_output(channel.io));
    EXPECT_TRUE(write_piece(channel.io, channel.io.out.buf, 0, nullptr, 0));
    EXPECT_EQ(counter.calls().writes, 0);
    EXPECT_EQ(channel.io.out.total, 7u);
    EXPECT_FALSE(channel.io.out.write_failed);
}

// A piece in two places goes out as one write, in order.
TEST(OutputChannel, PieceFromTwoPlacesIsOneWrite) {
    channel_fixture fx;
    io_call_counter counter;
    fx.set_buffers(8);
    fx.open_output();
    fx.start_entry(0);
    const bytes a = {1, 2, 3}, b = {4, 5, 6, 7, 8};
    counter.start();
    EXPECT_TRUE(write_piece(channel.io, a.data(), 3, b.data(), 5));
    if (counter.available()) {
        EXPECT_EQ(counter.calls().writes, 1);
    }
    EXPECT_EQ(channel.io.out.total, 8u);
    EXPECT_EQ(fx.output_file(), (bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A write that the disk cuts short, from a full buffer or from the last partial one, on a
// device that takes nothing or on a file that takes only part of the write: the write reports
// it, it is not counted, and no other write follows for the entry, however many bytes come.
enum class full_where { full_buffer, last_partial };
enum class full_how { takes_nothing, takes_part };

struct disk_full_case {
    const char* name;
    full_where where;
    full_how how;
};

const char TEMP_NAME[] = "$0004711.ZAF";

// Files held at 60 bytes: a 63- or 64-byte write is cut short, while the 49-byte message
// still fits where a death test collects stderr.
rlim_t size_limit(full_how how) { return how == full_how::takes_part ? 60 : 0; }

void PrintTo(const disk_full_case& c, std::ostream* os) { *os << c.name; }

class ChannelsFullDeathTest : public ::testing::TestWithParam<disk_full_case> {};

// Each case in a child process of its own, which reports what it saw in its exit status.
TEST_P(ChannelsFullDeathTest, FailedWriteIsReportedAndEndsTheWrites) {
    const disk_full_case& c = GetParam();
    channel_fixture fx;
    auto body = [&] {
        io_call_counter counter;
        fx.set_buffers(64);
        fx.open_full_output(TEMP_NAME, size_limit(c.how));
        fx.start_entry(0);
        int n = c.where == full_where::full_buffer ? 64 : 63;
        counter.start();
        for (int i = 0; i < n; ++i) put_byte(channel.io, i);
        bool flushed = flush_output(channel.io);
        if (flushed || !channel.io.out.write_failed) _exit(3);
        if (channel.io.out.total != 0 || channel.io.out.pos != 0) _exit(4);
        // More bytes than two buffers hold, and another flush: no write is tried.
        for (int i = 0; i < 200; ++i) put_byte(channel.io, i);
        if (flush_output(channel.io)) _exit(5);
        if (counter.available() && counter.calls().writes != 1) _exit(6);
        _exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
    remove((fx.dir + "/" + TEMP_NAME).c_str());
}

// The same full disks met by an entry's extraction: the run ends with status 25 and the
// message, and the temporary file is deleted. The entry is compressed: 64 or 63 literals,
// which fill the one buffer (written by the decoder) or leave it partly full (written by the
// flush after it).
class ChannelsDeathTest : public ::testing::TestWithParam<disk_full_case> {};

const char DISK_FULL_TEXT[] = "^ERROR: Out of disk space on drive C:, giving up\\.\n$";

TEST_P(ChannelsDeathTest, DiskFullEndsRunWithStatus25) {
    const disk_full_case& c = GetParam();
    channel_fixture fx;
    std::string temp_file = fx.dir + "/" + TEMP_NAME;
    int n = c.where == full_where::full_buffer ? 64 : 63;
    testkit::code_writer stream;
    for (int i = 0; i < n; ++i) stream.field(static_cast<unsigned>(i), 9);
    fx.set_archive(stream.bytes());
    auto body = [&] {
        fx.set_buffers(64);
        fx.open_full_output(TEMP_NAME, size_limit(c.how));
        err_stream = stderr;
        fx.start_entry(static_cast<uint32_t>(stream.bytes().size()));
        decode_entry(METHOD_LZW, n);
        _exit(0);  // not reached when the disk-full rule holds
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(25), DISK_FULL_TEXT);
    EXPECT_NE(access(temp_file.c_str(), F_OK), 0) << "temporary file left behind";
    remove(temp_file.c_str());
}

const disk_full_case DISK_FULL_CASES[] = {
    {"full_buffer_takes_nothing", full_where::full_buffer, full_how::takes_nothing},
    {"last_partial_takes_nothing", full_where::last_partial, full_how::takes_nothing},
    {"full_buffer_takes_part", full_where::full_buffer, full_how::takes_part},
    {"last_partial_takes_part", full_where::last_partial, full_how::takes_part},
};

std::string case_name(const ::testing::TestParamInfo<disk_full_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ChannelsFullDeathTest, ::testing::ValuesIn(DISK_FULL_CASES), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, ChannelsDeathTest, ::testing::ValuesIn(DISK_FULL_CASES), case_name);

}  // namespace
