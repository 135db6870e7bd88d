// The trailer search and the directory position, on real files: where the magic may lie,
// which of two occurrences wins, tiny files, and the checks on entry_count and on the
// directory's position.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "archive/directory.h"
#include "archive/read_directory.h"
#include "archive/records.h"
#include "kit/scratch.h"
#include "platform/platform.h"
#include "sfx_writer.h"

namespace {

using sfxw::bytes;

// One archive_trailer placed so that its magic begins `before_end` bytes before the end.
struct trailer_at {
    int64_t before_end;
    int32_t entry_count = 0;
    uint8_t entry_size = 34;
    uint16_t trailer_size = 27;
};

struct locate_case {
    const char* name;
    size_t file_size;
    std::vector<trailer_at> trailers;
    int64_t expected;  // the directory's position, or a negative result of locate_directory
};

void put_trailer(bytes& file, const trailer_at& t) {
    size_t magic = file.size() - static_cast<size_t>(t.before_end);
    if (magic >= static_cast<size_t>(MAGIC_OFFSET)) {
        uint8_t* tr = file.data() + magic - MAGIC_OFFSET;
        store_le16(tr + TRAILER_SIZE_OFFSET, t.trailer_size);
        tr[ENTRY_SIZE_OFFSET] = t.entry_size;
        store_le32(tr + ENTRY_COUNT_OFFSET, t.entry_count);
    }
    file[magic] = MAGIC_0;
    file[magic + 1] = MAGIC_1;
    file[magic + 2] = MAGIC_2;
}

// A file of these bytes in a scratch folder of its own.
struct temp_file {
    kit::scratch_dir dir;
    std::string path = dir.file("archive.bin");
    explicit temp_file(const bytes& data) { dir.write("archive.bin", data); }
};

void PrintTo(const locate_case& c, std::ostream* os) { *os << c.name; }

class LocateDirectory : public ::testing::TestWithParam<locate_case> {};

TEST_P(LocateDirectory, FindsTheTrailerNearestTheEnd) {
    const locate_case& c = GetParam();
    bytes file(c.file_size, 0);
    for (const trailer_at& t : c.trailers) put_trailer(file, t);
    temp_file f(file);
    plat::handle h = plat::open_read(f.path.c_str());
    ASSERT_GE(h, 0);

    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    int64_t got = locate_directory(h, trailer);
    EXPECT_EQ(got, c.expected);
    if (c.expected >= 0) {
        // The file stands at the directory, and the trailer read is the 27 bytes that end with the
        // magic of the winning trailer (the last one in the table).
        EXPECT_EQ(plat::seek(h, 0, plat::FROM_CURRENT), c.expected);
        size_t end = c.file_size - static_cast<size_t>(c.trailers.back().before_end) + MAGIC_SIZE;
        bytes want(file.begin() + static_cast<long>(end - ARCHIVE_TRAILER_SIZE), file.begin() + static_cast<long>(end));
        EXPECT_EQ(bytes(trailer, trailer + ARCHIVE_TRAILER_SIZE), want);
    }
    plat::close(h);
}

// The directory's position for a trailer whose magic begins before_end bytes before the end
// of a file of size n, with entry_count 0 and trailer_size 27.
int64_t directory_at(size_t n, int64_t before_end) { return static_cast<int64_t>(n) - before_end + 3 - 27; }

const locate_case kLocateCases[] = {
    {"MagicEndsTheFile", 3000, {{3}}, directory_at(3000, 3)},
    {"Magic2515BeforeEndIsFound", 3000, {{2515}}, directory_at(3000, 2515)},
    {"Magic2516BeforeEndIsNot", 3000, {{2516}}, LOCATE_NOT_AN_ARCHIVE},
    {"Magic257BeforeEndInWindow2", 3000, {{257}}, directory_at(3000, 257)},
    {"Magic256BeforeEnd", 3000, {{256}}, directory_at(3000, 256)},
    {"Magic255BeforeEnd", 3000, {{255}}, directory_at(3000, 255)},
    {"Magic254BeforeEnd", 3000, {{254}}, directory_at(3000, 254)},
    {"TwoMagicsSameWindowNearerWins", 3000, {{100}, {60}}, directory_at(3000, 60)},
    {"TwoMagicsOverlapOfWindowsNearerWins", 3000, {{290}, {254}}, directory_at(3000, 254)},
    {"TwoMagicsDifferentWindowsNearerWins", 3000, {{2000}, {300}}, directory_at(3000, 300)},
    {"NearerMagicWinsEvenWhenItsTrailerIsBad", 3000, {{1000}, {100, 301}}, LOCATE_NOT_AN_ARCHIVE},
    {"FileOf200BytesEndingInTrailer", 200, {{3}}, 173},
    {"EmptyFile", 0, {}, LOCATE_NOT_AN_ARCHIVE},
    {"OneByteFile", 1, {}, LOCATE_NOT_AN_ARCHIVE},
    {"TwoByteFile", 2, {}, LOCATE_NOT_AN_ARCHIVE},
    {"NoMagicAnywhere", 5000, {}, LOCATE_NOT_AN_ARCHIVE},
    // A magic too near the start to leave room for a trailer in front of it.
    {"MagicAtStartOfTinyFile", 3, {{3}}, LOCATE_NOT_AN_ARCHIVE},
    {"MagicEnding26BytesIn", 26, {{3}}, LOCATE_NOT_AN_ARCHIVE},
    {"EntryCount300Accepted", 12000, {{3, 300}}, 12000 - 300 * 34 - 27},
    {"EntryCount301Rejected", 12000, {{3, 301}}, LOCATE_NOT_AN_ARCHIVE},
    {"EntryCountMinus1Rejected", 12000, {{3, -1}}, LOCATE_NOT_AN_ARCHIVE},
    {"DirectoryAtStartOfFile", 61, {{3, 1}}, 0},
    {"DirectoryOneBeforeStart", 60, {{3, 1}}, LOCATE_NEGATIVE_DIRECTORY},
    {"EntrySize40TrailerSize30", 1000, {{3, 2, 40, 30}}, 1000 - 80 - 30},
    {"EntrySizeZeroTrailerSize0", 1000, {{3, 5, 0, 0}}, 1000},
    {"LargestSizesGiveNegativeDirectory", 100000, {{3, 300, 255, 65535}}, LOCATE_NEGATIVE_DIRECTORY},
};

INSTANTIATE_TEST_SUITE_P(Windows, LocateDirectory, ::testing::ValuesIn(kLocateCases),
                         [](const ::testing::TestParamInfo<locate_case>& info) { return info.param.name; });

// A file written by the archive writer is found where the writer put its directory.
TEST(LocateDirectory, FindsTheWritersDirectory) {
    sfxw::archive a;
    a.stub = bytes(1000, 0x90);
    a.entries.push_back(sfxw::stored_entry("A.TXT", {'a', 'b', 'c'}));
    a.entries.push_back(sfxw::stored_entry("B.TXT", {'d'}));
    a.entry_size = 40;
    a.trailer_size = 30;
    a.after_trailer = bytes(100, 'x');
    bytes file = sfxw::build(a);
    temp_file f(file);
    plat::handle h = plat::open_read(f.path.c_str());
    ASSERT_GE(h, 0);
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    EXPECT_EQ(locate_directory(h, trailer), 1004);
    EXPECT_EQ(trailer_entry_count(trailer), 2);
    EXPECT_EQ(trailer_entry_size(trailer), 40);
    EXPECT_EQ(trailer_size(trailer), 30);
    plat::close(h);
}

// ---- the record check ----

struct record_case {
    const char* name;
    int64_t directory_pos;
    int32_t packed_size;
    int32_t data_offset;
    bool valid;
};

void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }

class DirectoryRecordValid : public ::testing::TestWithParam<record_case> {};

TEST_P(DirectoryRecordValid, ChecksPackedSizeAndDataOffset) {
    const record_case& c = GetParam();
    uint8_t record[DIR_ENTRY_SIZE] = {};
    memcpy(record, "NAME.TXT", 8);
    store_le32(record + PACKED_SIZE_OFFSET, c.packed_size);
    store_le32(record + DATA_OFFSET_OFFSET, c.data_offset);
    EXPECT_EQ(directory_record_valid(record, c.directory_pos), c.valid);
}

const record_case kRecordCases[] = {
    {"Zeros", 1000, 0, 0, true},
    {"PackedSizeDirectoryPositionPlus1", 1000, 1001, 0, true},
    {"PackedSizeDirectoryPositionPlus2", 1000, 1002, 0, false},
    {"PackedSizeMinus1", 1000, -1, 0, false},
    {"PackedSizeMostNegative", 1000, INT32_MIN, 0, false},
    {"DataOffsetAtDirectoryPosition", 1000, 0, 1000, true},
    {"DataOffsetDirectoryPositionPlus1", 1000, 0, 1001, false},
    {"DataOffsetMinus1", 1000, 0, -1, false},
    {"DataOffsetMostNegative", 1000, 0, INT32_MIN, false},
    {"BothAtTheirBounds", 1000, 1001, 1000, true},
    {"DirectoryAtZeroPackedSize1", 0, 1, 0, true},
    {"DirectoryAtZeroPackedSize2", 0, 2, 0, false},
    {"DirectoryAtZeroDataOffset1", 0, 0, 1, false},
    {"LargestValues", INT32_MAX - 1, INT32_MAX, INT32_MAX - 1, true},
};

INSTANTIATE_TEST_SUITE_P(Bounds, DirectoryRecordValid, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<record_case>& info) { return info.param.name; });

}  // namespace
