// Writes of the platform layer beyond the plain one: room set aside for a new file before its
// writes (a hint that must never change what the file holds, its size, or how a full disk or
// a file size limit is found), and one piece written from two places.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channel_fixture.h"
#include "kit/scratch.h"
#include "platform/platform.h"

namespace {

// One file's path in a scratch folder of its own.
struct scratch_file {
    kit::scratch_dir dir;
    std::string path = dir.file("f");
};

off_t size_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

using testkit::read_whole_file;

struct reserve_case {
    const char* name;
    uint64_t reserved;
    unsigned written;
};

void PrintTo(const reserve_case& c, std::ostream* os) { *os << c.name; }

class ReserveSpace : public ::testing::TestWithParam<reserve_case> {};

TEST_P(ReserveSpace, LeavesTheFileAsItsWritesMakeIt) {
    const reserve_case& k = GetParam();
    scratch_file f;
    ASSERT_FALSE(f.dir.path().empty());
    plat::handle h;
    ASSERT_EQ(plat::create_exclusive(f.path.c_str(), &h), plat::CREATED);
    plat::reserve_space(h, 0, k.reserved);
    EXPECT_EQ(size_of(f.path), 0) << "the reservation must not show as data";

    std::vector<uint8_t> data(k.written);
    for (unsigned i = 0; i < k.written; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    unsigned done = 0;
    while (done < k.written) {
        unsigned piece = std::min(45056u, k.written - done);
        ASSERT_EQ(plat::write(h, data.data() + done, piece), piece);
        done += piece;
    }
    plat::close(h);
    EXPECT_EQ(size_of(f.path), static_cast<off_t>(k.written));
    EXPECT_EQ(read_whole_file(f.path), data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReserveSpace,
    ::testing::Values(reserve_case{"ExactSize", 100000, 100000},
                      reserve_case{"MoreThanWritten", 1u << 20, 3000},
                      reserve_case{"LessThanWritten", 1000, 50000},
                      reserve_case{"Nothing", 0, 5000},
                      reserve_case{"MoreThanAnyDisk", uint64_t{1} << 60, 4096},
                      reserve_case{"NothingWritten", 65536, 0}),
    [](const ::testing::TestParamInfo<reserve_case>& info) { return std::string(info.param.name); });

// A file size limit is found by the writes, as without the reservation: reserving past it
// neither fails nor raises the limit's signal (whose default action would end the child).
void write_past_a_limit(const std::string& path) {
    struct rlimit lim = {8192, 8192};
    setrlimit(RLIMIT_FSIZE, &lim);
    plat::handle h;
    if (plat::create_exclusive(path.c_str(), &h) != plat::CREATED) _exit(3);
    plat::reserve_space(h, 0, 1u << 20);
    std::vector<uint8_t> data(6000, 0x5A);
    if (plat::write(h, data.data(), 6000) != 6000) _exit(4);
    // The limit cuts this one short.
    if (plat::write(h, data.data(), 6000) != 2192) _exit(5);
    plat::close(h);
    _exit(size_of(path) == 8192 ? 0 : 6);
}

TEST(ReserveSpaceDeathTest, FileSizeLimitIsFoundByTheWrites) {
    scratch_file f;
    ASSERT_FALSE(f.dir.path().empty());
    EXPECT_EXIT(write_past_a_limit(f.path), ::testing::ExitedWithCode(0), "");
}

struct two_case {
    const char* name;
    unsigned count_a, count_b;
};

void PrintTo(const two_case& c, std::ostream* os) { *os << c.name; }

class WriteTwo : public ::testing::TestWithParam<two_case> {};

TEST_P(WriteTwo, WritesBothPartsInOrderAsOnePiece) {
    const two_case& k = GetParam();
    scratch_file f;
    ASSERT_FALSE(f.dir.path().empty());
    plat::handle h;
    ASSERT_EQ(plat::create_exclusive(f.path.c_str(), &h), plat::CREATED);
    std::vector<uint8_t> a(k.count_a), b(k.count_b);
    for (unsigned i = 0; i < k.count_a; ++i) a[i] = static_cast<uint8_t>(i * 3 + 1);
    for (unsigned i = 0; i < k.count_b; ++i) b[i] = static_cast<uint8_t>(i * 5 + 2);
    EXPECT_EQ(plat::write_two(h, a.data(), k.count_a, b.data(), k.count_b), k.count_a + k.count_b);
    plat::close(h);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(read_whole_file(f.path), both);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTwo,
    ::testing::Values(two_case{"BothParts", 1000, 44056}, two_case{"FirstEmpty", 0, 45056},
                      two_case{"SecondEmpty", 45056, 0}, two_case{"OneByteEach", 1, 1},
                      two_case{"Largest", 30000, 35535}),
    [](const ::testing::TestParamInfo<two_case>& info) { return std::string(info.param.name); });

// More than one piece may hold is refused without writing anything.
TEST(WriteTwo, RefusesMoreThanAPiece) {
    scratch_file f;
    ASSERT_FALSE(f.dir.path().empty());
    plat::handle h;
    ASSERT_EQ(plat::create_exclusive(f.path.c_str(), &h), plat::CREATED);
    std::vector<uint8_t> a(40000, 1), b(30000, 2);
    EXPECT_EQ(plat::write_two(h, a.data(), 40000, b.data(), 30000), 0u);
    plat::close(h);
    EXPECT_EQ(size_of(f.path), 0);
}

// A full disk shows as a short count, as with write: here a file size limit cuts the piece
// inside its second part.
void write_two_past_a_limit(const std::string& path) {
    struct rlimit lim = {5000, 5000};
    setrlimit(RLIMIT_FSIZE, &lim);
    plat::handle h;
    if (plat::create_exclusive(path.c_str(), &h) != plat::CREATED) _exit(3);
    std::vector<uint8_t> a(3000, 0x11), b(4000, 0x22);
    if (plat::write_two(h, a.data(), 3000, b.data(), 4000) != 5000) _exit(4);
    plat::close(h);
    std::vector<uint8_t> got = read_whole_file(path);
    std::vector<uint8_t> want(3000, 0x11);
    want.insert(want.end(), 2000, 0x22);
    _exit(got == want ? 0 : 5);
}

TEST(WriteTwoDeathTest, FileSizeLimitGivesAShortCount) {
    scratch_file f;
    ASSERT_FALSE(f.dir.path().empty());
    EXPECT_EXIT(write_two_past_a_limit(f.path), ::testing::ExitedWithCode(0), "");
}

}  // namespace
