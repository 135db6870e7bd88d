// Finding the program's own file, the trailer and the directory: the fatal statuses 40, 44,
// 45 and 47, the warnings 70 and 71, the fallback to stored_name, the record checks at their
// bounds and the layouts with wider records, a longer trailer area and bytes after the
// trailer. The real program runs in a scratch directory; its whole output and status are
// checked.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/records.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"

namespace {

using namespace fixture;

using proc::bytes;


std::string not_an_archive(const std::string& path) {
    return "ERROR: " + path + " not an ZAF archive file or is corrupted.\n";
}

std::string too_corrupted(const std::string& path) { return "ERROR: Archive " + path + " too corrupted to use.\n"; }

std::string entry_corrupted(int number, const std::string& name) {
    return "WARNING: Directory entry # " + std::to_string(number) + ", file \"" + name + "\" corrupted .. Ignoring.\n";
}

sfxw::archive two_file_archive() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", kit::bytes_of("first file\n"), 1100000000));
    a.entries.push_back(sfxw::stored_entry("B.TXT", kit::bytes_of("second file, a bit longer\n"), 1200000000));
    return a;
}

// The test's scratch directory with the file to run in it, and the run's result.
struct sfx_run {
    kit::scratch_dir dir;
    proc::run_result r;
    std::string path;
    sfx_run(const bytes& sfx, const std::string& input, const std::vector<std::string>& args = {}) {
        path = dir.file("test.exe");
        dir.write("test.exe", sfx, true);
        r = proc::run(proc::sfx_options(path, args, dir.path(), input));
        EXPECT_FALSE(r.timed_out);
    }
};

// ---- the own file: status 40 and the fallback to stored_name ----

class CannotFindMyself : public ::testing::TestWithParam<const char*> {};

TEST_P(CannotFindMyself, NamesTheStoredName) {
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    s.stored_name = GetParam();
    std::string bin = dir.make_dir("bin");
    dir.write("bin/test.exe", proc::make_sfx(two_file_archive(), s), true);
    // Started under a name that exists nowhere, with no file of the stored name in the
    // current directory.
    proc::run_options o = proc::sfx_options(bin + "/test.exe", {}, dir.path(), "y");
    o.argv[0] = "zaf-no-such-program-4711";
    proc::run_result r = proc::run(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("ERROR: Cannot find myself.  Please rename program to ") + GetParam() + "\n");
    EXPECT_EQ(r.status, 40);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"bin"}));
}

INSTANTIATE_TEST_SUITE_P(StoredNames, CannotFindMyself, ::testing::Values("ZAF-A501.EXE", "SETUP.EXE", "ABCDEFGH.EXE"));

TEST(StoredNameFallback, ReadsTheArchiveFromTheCopyInTheCurrentDirectory) {
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    s.stored_name = "SETUP.EXE";
    // The file executed holds no archive; only the copy under the stored name does.
    std::string bin = dir.make_dir("bin");
    bytes bare = proc::stub_image();
    std::string error;
    ASSERT_TRUE(sfxw::patch_settings(bare, s, &error)) << error;
    dir.write("bin/test.exe", bare, true);
    dir.write("SETUP.EXE", proc::make_sfx(two_file_archive(), s));

    proc::run_options o = proc::sfx_options(bin + "/test.exe", {}, dir.path(), "y");
    o.argv[0] = "zaf-no-such-program-4711";
    proc::run_result r = proc::run(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, prompt(s.banner) + "\n\n" + verified("A.TXT") + verified("B.TXT"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read_text("A.TXT"), "first file\n");
    EXPECT_EQ(dir.read_text("B.TXT"), "second file, a bit longer\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.TXT", "B.TXT", "SETUP.EXE", "bin"}));
}

TEST(StoredNameFallback, LaterMessagesNameTheCopy) {
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    s.stored_name = "SETUP.EXE";
    sfxw::archive bad = two_file_archive();
    bad.entries[0].data_offset = -1;
    bad.entries[1].data_offset = -1;
    std::string bin = dir.make_dir("bin");
    dir.write("bin/test.exe", proc::make_sfx(bad, s), true);
    dir.write("SETUP.EXE", proc::make_sfx(bad, s));

    proc::run_options o = proc::sfx_options(bin + "/test.exe", {}, dir.path(), "y");
    o.argv[0] = "zaf-no-such-program-4711";
    proc::run_result r = proc::run(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, entry_corrupted(1, "A.TXT") + entry_corrupted(2, "B.TXT"));
    EXPECT_EQ(r.err, too_corrupted("SETUP.EXE"));
    EXPECT_EQ(r.status, 47);
}

// ---- the trailer search: status 44, and bytes after the trailer ----

struct not_archive_case {
    const char* name;
    bool bare_stub;
    size_t bytes_after;
    int32_t entry_count;
};

void PrintTo(const not_archive_case& c, std::ostream* os) { *os << c.name; }

class NotAnArchive : public ::testing::TestWithParam<not_archive_case> {};

TEST_P(NotAnArchive, EndsWithStatus44) {
    const not_archive_case& c = GetParam();
    bytes sfx;
    if (c.bare_stub) {
        sfx = proc::stub_image();
    } else {
        sfxw::archive a = two_file_archive();
        a.after_trailer = bytes(c.bytes_after, 'x');
        a.entry_count = c.entry_count;
        sfx = proc::make_sfx(a, proc::test_settings());
    }
    sfx_run run(sfx, "y");
    EXPECT_EQ(run.r.out, "");
    EXPECT_EQ(run.r.err, not_an_archive(run.path));
    EXPECT_EQ(run.r.status, 44);
    EXPECT_EQ(run.dir.list(), (std::vector<std::string>{"test.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Files, NotAnArchive,
                         ::testing::Values(not_archive_case{"BareStub", true, 0, 2},
                                           not_archive_case{"MagicBegins2516BeforeEnd", false, 2513, 2},
                                           not_archive_case{"MagicFarBeforeEnd", false, 10000, 2},
                                           not_archive_case{"EntryCount301", false, 0, 301},
                                           not_archive_case{"EntryCountMinus1", false, 0, -1},
                                           not_archive_case{"EntryCountMostNegative", false, 0, INT32_MIN}),
                         [](const ::testing::TestParamInfo<not_archive_case>& info) { return info.param.name; });

class BytesAfterTrailer : public ::testing::TestWithParam<size_t> {};

TEST_P(BytesAfterTrailer, DoNotDisturbTheReader) {
    sfxw::archive a = two_file_archive();
    a.after_trailer = bytes(GetParam(), 'x');
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(a, s), "y");
    EXPECT_EQ(run.r.out, prompt(s.banner) + "\n\n" + verified("A.TXT") + verified("B.TXT"));
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.dir.read_text("B.TXT"), "second file, a bit longer\n");
}

INSTANTIATE_TEST_SUITE_P(Counts, BytesAfterTrailer, ::testing::Values(0, 1, 251, 253, 254, 2000, 2512));

// ---- the directory position: status 45 ----

// A file that holds only an archive, no program: the real program is started with its path
// as argv[0], so that the directory position can be made as small as the test needs.
struct position_case {
    const char* name;
    size_t leading_bytes;  // before the directory
    int records;           // records written, 0 or 1
    int32_t entry_count;
    uint8_t entry_size;
    uint16_t trailer_size;
    bool accepted;
};

void PrintTo(const position_case& c, std::ostream* os) { *os << c.name; }

class DirectoryPosition : public ::testing::TestWithParam<position_case> {};

TEST_P(DirectoryPosition, NegativeIsCorrupted) {
    const position_case& c = GetParam();
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    bytes program = proc::stub_image();
    std::string error;
    ASSERT_TRUE(sfxw::patch_settings(program, s, &error)) << error;
    dir.write("prog.exe", program, true);

    sfxw::archive a;
    a.stub = bytes(c.leading_bytes, 0);
    if (c.records > 0) {
        sfxw::entry e = sfxw::stored_entry("EMPTY.TXT", {});
        e.data_offset = 0;
        a.entries.push_back(e);
    }
    a.entry_count = c.entry_count;
    a.entry_size = c.entry_size;
    a.trailer_size = c.trailer_size;
    dir.write("archive.bin", sfxw::build(a));

    proc::run_options o = proc::sfx_options(dir.file("prog.exe"), {}, dir.path(), "n");
    o.argv[0] = dir.file("archive.bin");
    proc::run_result r = proc::run(o);
    ASSERT_FALSE(r.timed_out);
    if (c.accepted) {
        EXPECT_EQ(r.out, prompt(s.banner) + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERROR: Directory of archive " + dir.file("archive.bin") + " corrupted.\n");
        EXPECT_EQ(r.status, 45);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DirectoryPosition,
    ::testing::Values(position_case{"DirectoryAtPosition0", 0, 1, 1, 34, 27, true},
                      position_case{"EmptyDirectoryAtPosition0", 0, 0, 0, 34, 27, true},
                      // 33 bytes and the trailer, for a directory of one 34-byte record: position -1.
                      position_case{"OneByteBeforeTheStart", 33, 0, 1, 34, 27, false},
                      position_case{"LargestRecords", 0, 0, 300, 255, 27, false},
                      position_case{"LargestSizes", 100, 0, 1, 255, 65535, false}),
    [](const ::testing::TestParamInfo<position_case>& info) { return info.param.name; });

// ---- the record checks at their bounds ----

// What a field's value is counted from: zero, or the position of the directory in the file.
enum class base { ZERO, DIRECTORY_POSITION };

struct bound_case {
    const char* name;
    base packed_base;
    int32_t packed_delta;
    base offset_base;
    int32_t offset_delta;
    bool accepted;
};

void PrintTo(const bound_case& c, std::ostream* os) { *os << c.name; }

class RecordBounds : public ::testing::TestWithParam<bound_case> {};

// A record is taken when its packed size is at most one past the directory's position and
// its data offset at most that position.
TEST_P(RecordBounds, PackedSizeAndDataOffsetBoundedByTheDirectoryPosition) {
    const bound_case& c = GetParam();
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("EDGE.TXT", kit::bytes_of("edge")));
    // The layout's size does not depend on the field values, so the directory's position is
    // known before they are.
    int64_t directory = static_cast<int64_t>(proc::make_sfx(a, proc::test_settings()).size()) - 34 - 27;
    auto from = [directory](base b) { return b == base::DIRECTORY_POSITION ? directory : 0; };
    a.entries[0].packed_size = static_cast<int32_t>(from(c.packed_base) + c.packed_delta);
    a.entries[0].data_offset = static_cast<int32_t>(from(c.offset_base) + c.offset_delta);
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(a, s), "n");
    if (c.accepted) {
        EXPECT_EQ(run.r.out, prompt(s.banner) + "\n");
        EXPECT_EQ(run.r.err, "");
        EXPECT_EQ(run.r.status, 0);
    } else {
        EXPECT_EQ(run.r.out, entry_corrupted(1, "EDGE.TXT"));
        EXPECT_EQ(run.r.err, too_corrupted(run.path));
        EXPECT_EQ(run.r.status, 47);
    }
}

const bound_case kBoundCases[] = {
    {"PackedSizeDirectoryPositionPlus1", base::DIRECTORY_POSITION, 1, base::ZERO, 0, true},
    {"PackedSizeDirectoryPositionPlus2", base::DIRECTORY_POSITION, 2, base::ZERO, 0, false},
    {"PackedSizeZero", base::ZERO, 0, base::ZERO, 0, true},
    {"PackedSizeMinus1", base::ZERO, -1, base::ZERO, 0, false},
    {"DataOffsetAtDirectoryPosition", base::ZERO, 0, base::DIRECTORY_POSITION, 0, true},
    {"DataOffsetDirectoryPositionPlus1", base::ZERO, 0, base::DIRECTORY_POSITION, 1, false},
    {"DataOffsetMinus1", base::ZERO, 0, base::ZERO, -1, false},
    {"BothAtTheirBounds", base::DIRECTORY_POSITION, 1, base::DIRECTORY_POSITION, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Bounds, RecordBounds, ::testing::ValuesIn(kBoundCases),
                         [](const ::testing::TestParamInfo<bound_case>& info) { return info.param.name; });

// ---- warnings 71 and 70, status 47 ----

struct warning_case {
    const char* name;
    std::function<sfxw::archive()> archive;
    std::string answer;
    std::string warnings;                       // printed before anything else
    std::optional<std::string> after_question;  // what follows the question; none: not asked
    bool too_corrupted;                         // the run ends with the too-corrupted message
    int status;
    std::vector<std::string> files;  // the directory afterwards
};

void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }

class DirectoryWarnings : public ::testing::TestWithParam<warning_case> {};

TEST_P(DirectoryWarnings, OutputStatusAndFiles) {
    const warning_case& c = GetParam();
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(c.archive(), s), c.answer);
    std::string out = c.warnings;
    if (c.after_question) out += prompt(s.banner) + *c.after_question;
    EXPECT_EQ(run.r.out, out);
    EXPECT_EQ(run.r.err, c.too_corrupted ? too_corrupted(run.path) : "");
    EXPECT_EQ(run.r.status, c.status);
    EXPECT_EQ(run.dir.list(), c.files);
}

const std::string ONLY_2_OF_3 = "WARNING: Only 2 directory entries out of 3 found.\n";
const std::string ONLY_1_OF_3 = "WARNING: Only 1 directory entries out of 3 found.\n";
const std::string ONLY_2_OF_4 = "WARNING: Only 2 directory entries out of 4 found.\n";

const warning_case kWarningCases[] = {
    {"OneIgnoredEntryThenNo",
     [] {
         sfxw::archive a = two_file_archive();
         a.entries[0].packed_size = -1;
         return a;
     },
     "n", entry_corrupted(1, "A.TXT"), "\n", false, 71, {"test.exe"}},
    {"IgnoredEntryIsLeftOutOfExtraction",
     [] {
         sfxw::archive a = two_file_archive();
         a.entries[1].data_offset = 0x7FFFFFFF;
         return a;
     },
     "y", entry_corrupted(2, "B.TXT"), "\n\n" + verified("A.TXT"), false, 71, {"A.TXT", "test.exe"}},
    {"AllEntriesIgnoredIsTooCorrupted",
     [] {
         sfxw::archive a = two_file_archive();
         a.entries[0].packed_size = -1;
         a.entries[1].data_offset = -1;
         // A name that fills all 13 bytes shows as those 13 characters.
         a.entries.push_back(sfxw::stored_entry("ABCDEFGHIJKLM", kit::bytes_of("z")));
         a.entries[2].packed_size = 0x7FFFFFFF;
         return a;
     },
     "y", entry_corrupted(1, "A.TXT") + entry_corrupted(2, "B.TXT") + entry_corrupted(3, "ABCDEFGHIJKLM"),
     std::nullopt, true, 47, {"test.exe"}},
    // With entry_size 0 the directory is taken to start trailer_size bytes before the end of
    // the trailer, and the 34-byte reads run into the end of the file.
    {"ReadsPastTheEndGiveTheShortDirectoryWarning",
     [] {
         sfxw::archive a;
         a.entry_size = 0;
         a.entry_count = 3;
         // 21 zero bytes of filler and the trailer's own bytes make two records whose sizes
         // and offsets are 0: the first is the filler and 13 trailer bytes, the second the
         // other 14.
         a.trailer_size = 48;
         return a;
     },
     "n", ONLY_2_OF_3, "\n", false, 70, {"test.exe"}},
    {"ShortDirectoryWithNothingAcceptedIsTooCorrupted",
     [] {
         sfxw::archive a;
         a.entry_size = 0;
         a.entry_count = 3;
         // The one record read is the trailer itself: its packed_size holds the magic's first
         // byte, so it is rejected; its name is the trailer_size field, 27 and a zero byte.
         a.trailer_size = 27;
         return a;
     },
     "n", entry_corrupted(1, "\x1b") + ONLY_1_OF_3, std::nullopt, true, 47, {"test.exe"}},
    {"IgnoredEntryAndShortDirectoryGiveStatus3",
     [] {
         sfxw::archive a;
         a.entry_size = 0;
         a.entry_count = 4;
         a.trailer_size = 61;
         // Filler of 34 zero bytes makes one good record; then the trailer, a bad one named by
         // its trailer_size (61, "="); then the end of the file.
         return a;
     },
     "n", entry_corrupted(2, "=") + ONLY_2_OF_4, "\n", false, 3, {"test.exe"}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DirectoryWarnings, ::testing::ValuesIn(kWarningCases),
                         [](const ::testing::TestParamInfo<warning_case>& info) { return info.param.name; });

// ---- layouts that load fine ----

struct layout_case {
    const char* name;
    uint8_t entry_size;
    uint16_t trailer_size;
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<layout_case> {};

TEST_P(Layout, LoadsAndExtracts) {
    sfxw::archive a = two_file_archive();
    a.entry_size = GetParam().entry_size;
    a.trailer_size = GetParam().trailer_size;
    // The skipped and unread bytes are not zero, so that reading them would show.
    a.trailer_unused = bytes(17, 0xEE);
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(a, s), "y");
    EXPECT_EQ(run.r.out, prompt(s.banner) + "\n\n" + verified("A.TXT") + verified("B.TXT"));
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.dir.read_text("A.TXT"), "first file\n");
    EXPECT_EQ(run.dir.read_text("B.TXT"), "second file, a bit longer\n");
    EXPECT_EQ(run.dir.mtime("A.TXT"), 1100000000);
    EXPECT_EQ(run.dir.mtime("B.TXT"), 1200000000);
    EXPECT_EQ(run.dir.list(), (std::vector<std::string>{"A.TXT", "B.TXT", "test.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Layout,
                         ::testing::Values(layout_case{"Plain", 34, 27}, layout_case{"EntrySize40", 40, 27},
                                           layout_case{"TrailerSize30", 34, 30},
                                           layout_case{"Both", 40, 30}, layout_case{"Widest", 255, 1000}),
                         [](const ::testing::TestParamInfo<layout_case>& info) { return info.param.name; });

TEST(Layout, CompressedAndStoredEntriesFromTheWriter) {
    bytes text;
    for (int i = 0; i < 40; ++i) text.insert(text.end(), {'z', 'a', 'f', ' ', 'l', 'z', 'w', '\n'});
    sfxw::archive a = two_file_archive();
    a.entries.insert(a.entries.begin() + 1, sfxw::lzw_entry("C.TXT", text, 1300000000));
    a.entry_size = 40;
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(a, s), "y");
    EXPECT_EQ(run.r.out, prompt(s.banner) + "\n\n" + verified("A.TXT") + verified("C.TXT") +
                             verified("B.TXT"));
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.dir.read("C.TXT"), text);
    EXPECT_EQ(run.dir.mtime("C.TXT"), 1300000000);
}

TEST(Layout, EntryCount300IsAccepted) {
    sfxw::archive a;
    for (int i = 0; i < 300; ++i) a.entries.push_back(sfxw::stored_entry("F" + std::to_string(i), {'x'}));
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(a, s), "n");
    EXPECT_EQ(run.r.out, prompt(s.banner) + "\n");
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.r.status, 0);
}

TEST(Layout, EmptyArchiveAsksAndExtractsNothing) {
    sfxw::settings s = proc::test_settings();
    sfx_run run(proc::make_sfx(sfxw::archive(), s), "y");
    EXPECT_EQ(run.r.out, prompt(s.banner) + "\n\n");
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.dir.list(), (std::vector<std::string>{"test.exe"}));
}

}  // namespace
