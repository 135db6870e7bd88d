// zaf-pack as a user runs it: round trips through the stub and through extract, list and
// test on intact, damaged and truncated files, and create refusing what a self-extracting
// file cannot hold, never leaving a partial output behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/records.h"
#include "kit/compare.h"
#include "kit/files.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "process/harness.h"
#include "process/wine_mode.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using proc::run_result;
using kit::scratch_dir;

// Access and modification time get the same whole second, with nanoseconds zero, so that a time
// read back later can be compared exactly. ASSERT_EQ needs a void function, and on failure it
// leaves only this helper: the calling test records the failure and goes on.
void set_mtime(const std::string& path, int64_t seconds) {
    struct timespec times[2];
    // utimensat takes the access time at index 0 and the modification time at index 1. The 64-bit
    // argument lets callers pass times before 1970 and times past the signed 32-bit range.
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes a file, making its parent directories first.
void put(const scratch_dir& dir, const std::string& name, const bytes& data) {
    // Only the part before the last slash becomes a directory: "sub/README.TXT" makes "sub", while
    // a bare "README.TXT" finds no slash and goes straight to the write.
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) dir.make_dir(name.substr(0, slash));
    dir.write(name, data);
}

// ---------------------------------------------------------------------------------------
// Round trips: create, then the stub itself and zaf-pack extract give back every file.

struct input_spec {
    // The name is a bare file name. The round trip test puts "in/" before it for the input and
    // looks for it without that folder in the output, since an entry carries no folder.
    std::string name;
    bytes data;
    int64_t mtime;
};

// One set of files to pack together. expected_methods runs parallel to files and is read by the
// same index, so it needs at least one element for each file.
struct round_trip_case {
    std::string label;
    std::vector<input_spec> files;
    std::string method;
    std::vector<std::string> expected_methods;  // per file, as create reports it
};

// The cases pair a requested method with the one create has to report. Under "auto", long text
// goes to lzw, while noise, an empty file and texts of 1 or 100 bytes are stored. "lzw" and
// "stored" force the method against what auto would pick, as with 70000 bytes of noise under lzw.
// The times run from 0 to 2000000000, which still fits a signed 32-bit second count.
std::vector<round_trip_case> round_trip_cases() {
    return {
        {"TextCompresses", {{"README.TXT", kit::text_bytes(20000, 1), 1000000000}}, "auto", {"lzw"}},
        {"NoiseIsStored", {{"NOISE.BIN", kit::random_bytes(9000, 7), 1234567890}}, "auto", {"stored"}},
        {"EmptyFile", {{"EMPTY", {}, 86400}}, "auto", {"stored"}},
        {"ForcedLzwOnNoise", {{"N.BIN", kit::random_bytes(70000, 3), 2000000000}}, "lzw", {"lzw"}},
        {"ForcedStoredOnText", {{"T.TXT", kit::text_bytes(70000, 1), 0}}, "stored", {"stored"}},
        {"LargeMixedAcrossBuffers",
         {{"BIG.TXT", kit::text_bytes(300000, 1), 1500000000},
          {"BIG.BIN", kit::random_bytes(200000, 11), 1500000002},
          {"a_b~1.c", kit::text_bytes(1, 1), 315532800}},
         "auto",
         {"lzw", "stored", "stored"}},
        {"PunctuationNames",
         {{"!#$%&'()", kit::text_bytes(100, 1), 400000000}, {"-@^_`{}~.X~1", kit::random_bytes(50, 1), 400000000}},
         "auto",
         {"stored", "stored"}},
    };
}

// GoogleTest finds this overload by argument type and prints the label in failure messages.
// Without it, a struct that has no printer is shown as a dump of its bytes.
void PrintTo(const round_trip_case& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public ::testing::TestWithParam<round_trip_case> {};

// The path is create, then two independent readers of the same output, then a second create. The
// two statuses from the readers are asserted, since comparing files makes no sense after a failed
// extraction.
TEST_P(RoundTrip, StubAndExtractGiveBackIdenticalFilesAndTimes) {
    const round_trip_case& c = GetParam();
    scratch_dir dir;
    // The output name has to stay at index 1, because the repeat run further down replaces
    // args2[1] with another path.
    std::vector<std::string> args = {"create", "OUT.EXE", "--method", c.method};
    for (const input_spec& f : c.files) {
        put(dir, "in/" + f.name, f.data);
        // The time is set after the contents are written, as writing would move it to the present.
        set_mtime(dir.file("in/" + f.name), f.mtime);
        args.push_back("in/" + f.name);
    }
    run_result made = proc::run_pack(args, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    // The method is searched for together with the line feed after it, so it has to be the last
    // word on a line of create's report.
    for (size_t i = 0; i < c.files.size(); ++i)
        EXPECT_TRUE(kit::contains(made.out, c.expected_methods[i] + "\n")) << c.files[i].name << "\n" << made.out;
    struct stat st;
    ASSERT_EQ(stat(dir.file("OUT.EXE").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the self-extracting file is executable";

    // The stub, run quietly in an empty directory.
    std::string by_stub = dir.make_dir("by_stub");
    // The file itself is the program here: it runs with by_stub as its current directory and
    // extracts there. It gets no input, so "!" is needed to keep it from asking its question.
    run_result ran = proc::run(proc::sfx_options(dir.file("OUT.EXE"), {"!"}, by_stub, ""));
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;

    // zaf-pack extract into another directory.
    std::string by_tool = dir.make_dir("by_tool");
    // -C is relative to the working directory given to the tool, so "by_tool" is the folder made
    // just above.
    run_result extracted = proc::run_pack({"extract", "OUT.EXE", "-C", "by_tool"}, dir.path());
    ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;

    // Both readers face the same checks: contents, modification time and the exact set of names.
    // Comparing times to the second shows that the archive carries them, as a freshly written file
    // would have the present time.
    for (const std::string& where : {std::string("by_stub"), std::string("by_tool")}) {
        std::vector<std::string> names;
        for (const input_spec& f : c.files) {
            names.push_back(f.name);
            bytes got = dir.read(where + "/" + f.name);
            EXPECT_EQ(got, f.data) << where << "/" << f.name << ": " << kit::first_difference(got, f.data);
            EXPECT_EQ(dir.mtime(where + "/" + f.name), f.mtime) << where << "/" << f.name;
        }
        // The cases list their files in packing order, so the names are sorted before they are
        // compared with the directory listing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(kit::list_dir(dir.file(where)), names) << where << ": exactly the entries, no temporary file left";
    }

    // Packing the same files again under the same file name gives the same bytes.
    dir.make_dir("again");
    std::vector<std::string> args2 = args;
    // The file name has to stay OUT.EXE, only in another folder. Without --name, create writes the
    // output's file name into the settings block, so a different name would give different bytes
    // even for equal input.
    args2[1] = "again/OUT.EXE";
    run_result again = proc::run_pack(args2, dir.path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(dir.read("again/OUT.EXE"), dir.read("OUT.EXE"));
}

// The label becomes part of the test's name. GoogleTest wants such names to be unique, not empty
// and made of letters and digits, so a new case needs a label of that kind.
INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// list and test on an intact archive: every field of every line.

TEST(ZafPackList, ShowsBannerAndEveryFieldOfEachRecord) {
    scratch_dir dir;
    dir.write("A.TXT", kit::text_bytes(10000, 1));
    set_mtime(dir.file("A.TXT"), 951782400);  // 2000-02-29 00:00:00
    dir.write("B.BIN", kit::random_bytes(1000, 5));
    // A time before 1970 has to be split by rounding down, not towards zero. -86401 is day -2 plus
    // 86399 seconds, which is 23:59:59 on 30 December; cutting -86401 / 86400 to -1 would land on
    // the wrong day.
    set_mtime(dir.file("B.BIN"), -86401);  // 1969-12-30 23:59:59
    run_result made = proc::run_pack({"create", "T.EXE", "A.TXT", "B.BIN", "--banner", "Two files.\nEnjoy.\n"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;

    // The kit's own writer packs the same text again, which supplies the packed size and CRC for
    // the expected line. This relies on text_bytes and random_bytes giving the same bytes for the
    // same arguments, and on create packing to the same size as lzw_entry.
    sfxw::entry a = sfxw::lzw_entry("A.TXT", kit::text_bytes(10000, 1));
    uint16_t b_crc = sfxw::crc_of(kit::random_bytes(1000, 5));
    // The columns are name, original size, packed size, method, packed size as a percentage of the
    // original, time and CRC. The packed size and the percentage use %zu, which is why the
    // constants for B.BIN below are written as size_t.
    const char* row = "%-12s  %10d  %10zu  %-14s  %6zu%%  %-19s  %04X\n";
    char a_line[200], b_line[200];
    // The percentage is rounded to the nearest whole number by adding half the divisor. With an
    // original size of 10000, a packed size of 4349 gives 439900 / 10000 = 43 and 4350 gives
    // 440000 / 10000 = 44.
    snprintf(a_line, sizeof a_line, row, "A.TXT", 10000, a.data.size(), "lzw", (a.data.size() * 100 + 5000) / 10000,
             "2000-02-29 00:00:00", a.crc);
    snprintf(b_line, sizeof b_line, row, "B.BIN", 1000, size_t{1000}, "stored", size_t{100}, "1969-12-30 23:59:59",
             b_crc);

    run_result listed = proc::run_pack({"list", "T.EXE"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_TRUE(kit::contains(listed.out, "Stored name: T.EXE\n")) << listed.out;
    EXPECT_TRUE(kit::contains(listed.out, "Banner:\nTwo files.\nEnjoy.\n")) << listed.out;
    EXPECT_TRUE(kit::contains(listed.out, a_line)) << listed.out << "\nwanted: " << a_line;
    EXPECT_TRUE(kit::contains(listed.out, b_line)) << listed.out << "\nwanted: " << b_line;
    // The total counts original sizes, 10000 + 1000, not the packed ones.
    EXPECT_TRUE(kit::contains(listed.out, "2 entries, 11000 bytes")) << listed.out;

    run_result tested = proc::run_pack({"test", "T.EXE"}, dir.path());
    EXPECT_EQ(tested.status, 0) << tested.err;
    // The name is padded to 12 characters and followed by two spaces, so OK starts at column 15 on
    // both lines. The whole output is compared, so an extra line would fail the test.
    EXPECT_EQ(tested.out, "A.TXT         OK\nB.BIN         OK\n2 of 2 entries intact\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.TXT", "B.BIN", "T.EXE"})) << "test writes nothing";
}

// ---------------------------------------------------------------------------------------
// Damaged layouts the archive writer can make: list, test and extract each give a clear
// message and their status, and extract never writes outside its directory.

struct damage_case {
    // One way to damage the archive of two_entries and what each command then reports. In this
    // table 0 means no complaint, 2 that something is wrong but entries could still be read or
    // named, and 3 that no usable directory or record was found. list does not decode data, so it
    // can give 0 where test and extract give 2.
    std::string label;
    // Changes the archive before it is built into bytes. Changes to the settings count only while
    // the archive's stub stays empty, because a stub set here is used without them.
    std::function<void(sfxw::archive&, sfxw::settings&)> damage;
    int list_status;
    std::string list_text;  // expected in list's stdout + stderr
    int test_status;
    std::string test_text;  // expected in test's stdout + stderr
    int extract_status;
    // The order is free, as the test sorts a copy before comparing.
    std::vector<std::string> extracted;  // the files extract leaves in its empty directory
    std::string extract_text;            // expected in extract's stdout + stderr
};

// The length shows up in an expected message: with original_size raised by one, the report reads
// "5000 bytes decoded, 5001 recorded". Changing 5000 means changing that text too.
const bytes GOOD_TEXT = kit::text_bytes(5000, 1);
const bytes GOOD_NOISE = kit::random_bytes(600, 9);

// A stand-in stub: only a settings block, so that the whole file stays small.
bytes tiny_stub() {
    // The block is 276 bytes: "~~~" and the option byte take 4, the banner field 256 (6 characters
    // and 250 zeros), the backticks 3 and the name field 13 (8 characters and 5 zeros). That puts
    // the option at offset 3, the banner at 4 and the name at 263. The zeros are added as
    // std::string, since a literal turned into a string would end at the first one.
    std::string block = "~~~y" + std::string("Tiny.\n") + std::string(250, '\0') + "```" + "TINY.EXE" +
                        std::string(5, '\0');
    return kit::bytes_of("MZ" + block);
}

// Two good entries: GOOD.TXT (lzw) and NOISE.BIN (stored).
sfxw::archive two_entries() {
    // The order matters to the damage table, which reaches for entries[0] as the lzw entry and
    // entries[1] as the stored one.
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("GOOD.TXT", GOOD_TEXT, 1000000000));
    a.entries.push_back(sfxw::stored_entry("NOISE.BIN", GOOD_NOISE, 1000000000));
    return a;
}

// Pads the name to 12 characters plus two spaces, so GOOD.TXT gets six spaces before its outcome.
// The name must have at most 12 characters: 12 - name.size() is unsigned and would wrap to a huge
// count for a longer one.
std::string extract_line(const std::string& name, const std::string& outcome) {
    return "Extracting: " + name + std::string(12 - name.size(), ' ') + "  " + outcome + "\n";
}

std::vector<damage_case> damage_cases() {
    const std::vector<std::string> both = {"GOOD.TXT", "NOISE.BIN"};
    const std::string both_verified = extract_line("GOOD.TXT", "verified") + extract_line("NOISE.BIN", "verified");
    // Corrupted data is written here because the target folder starts empty. With a file of that
    // name already there the outcome differs, as CorruptedDataReplacesExistingFilesOnlyWithForce
    // shows.
    const std::string written_anyway = "; written all the same, as no file of its name was there";
    const std::string not_an_archive = "ERROR: D.EXE: not a self-extracting archive ";
    return {
        {"Intact", [](sfxw::archive&, sfxw::settings&) {}, 0, "NOISE.BIN", 0, "2 of 2 entries intact", 0, both,
         both_verified},
        {"WideRecordsTrailerGapTrailingBytes",
         [](sfxw::archive& a, sfxw::settings&) {
             // A record size of 40, a trailer size of 30 and 2000 bytes after the trailer must not
             // change the outcome: the trailer is still found behind the extra bytes and both
             // entries verify.
             a.entry_size = 40;
             a.trailer_size = 30;
             a.after_trailer = kit::bytes_of(std::string(2000, 'x'));
         },
         0, "GOOD.TXT", 0, "2 of 2 entries intact", 0, both, both_verified},
        {"MethodHighBitsIgnored",
         [](sfxw::archive& a, sfxw::settings&) {
             // Both entries still decode as before, lzw for 0x21 and stored for 0x12. So the low
             // bits, 1 and 2, choose the method, and 0x20 and 0x10 have no effect. The
             // UnknownMethod case below, with 0x03, is refused.
             a.entries[0].method = 0x21;
             a.entries[1].method = 0x12;
         },
         0, "lzw", 0, "2 of 2 entries intact", 0, both, both_verified},
        {"EntryCountAbove300", [](sfxw::archive& a, sfxw::settings&) { a.entry_count = 301; }, 3,
         not_an_archive + "(its trailer counts 301 entries, where 0 to 300 can be)\n", 3,
         not_an_archive + "(its trailer counts 301 entries", 3, {},
         not_an_archive + "(its trailer counts 301 entries"},
        {"EntryCountNegative", [](sfxw::archive& a, sfxw::settings&) { a.entry_count = -1; }, 3,
         not_an_archive + "(its trailer counts -1 entries, where 0 to 300 can be)\n", 3,
         not_an_archive + "(its trailer counts -1 entries", 3, {}, not_an_archive + "(its trailer counts -1 entries"},
        {"DirectoryBeforeTheFile",
         [](sfxw::archive& a, sfxw::settings&) {
             // The count of 300 is the highest one allowed, so it passes the count check, and 300
             // * 255 = 76500 bytes of directory are then claimed. The small stub keeps the whole
             // file far shorter than that, which puts the computed start below offset 0.
             a.stub = tiny_stub();
             a.entry_size = 255;
             a.entry_count = 300;
         },
         3, "ERROR: D.EXE: damaged directory (its trailer puts it before the start of the file)\n", 3,
         "ERROR: D.EXE: damaged directory (its trailer puts it before", 3, {},
         "ERROR: D.EXE: damaged directory (its trailer puts it before"},
        {"EveryRecordRejected",
         [](sfxw::archive& a, sfxw::settings&) {
             // Each record fails in its own way: a negative offset, and a packed size at the
             // signed 32-bit maximum, whose sum with the offset must not be allowed to wrap. list
             // warns about each record, but with none left even list ends with 3.
             a.entries[0].data_offset = -5;
             a.entries[1].packed_size = 0x7FFFFFFF;
         },
         3,
         "WARNING: D.EXE: damaged directory (record 2, NOISE.BIN, points outside the file's data); that entry is "
         "left out\n",
         3, "ERROR: D.EXE: damaged directory (none of its 2 records can be used)\n", 3, {},
         "ERROR: D.EXE: damaged directory (none of its 2 records can be used)\n"},
        {"OneRecordRejected", [](sfxw::archive& a, sfxw::settings&) { a.entries[0].data_offset = 0x7FFFFFF0; }, 2,
         "WARNING: D.EXE: damaged directory (record 1, GOOD.TXT, points outside the file's data); that entry is left "
         "out\n",
         2, "1 of 1 entry intact", 2, {"NOISE.BIN"},
         "record 1, GOOD.TXT, points outside the file's data"},
        {"DirectoryCutShort",
         [](sfxw::archive& a, sfxw::settings&) {
             // No records are written, yet the trailer claims two of size 1. The reader runs into
             // the end of the file after the first, and since that one is not usable either, test
             // and extract find nothing to work on.
             a.entries.clear();
             a.entry_count = 2;
             a.entry_size = 1;
         },
         3, "WARNING: D.EXE: damaged directory (the file ends after 1 of its 2 records)\n", 3,
         "ERROR: D.EXE: damaged directory (none of its 2 records can be used)\n", 3, {},
         "ERROR: D.EXE: damaged directory (none of its 2 records can be used)\n"},
        {"CrcWrong", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].crc ^= 1; }, 0, "NOISE.BIN", 2,
         "NOISE.BIN     corrupted (CRC-16 mismatch)\n", 2, both,
         extract_line("GOOD.TXT", "verified") +
             extract_line("NOISE.BIN", "corrupted (CRC-16 mismatch)" + written_anyway)},
        {"LzwStreamDamaged", [](sfxw::archive& a, sfxw::settings&) { a.entries[0].data[40] ^= 0x55; }, 0,
         "GOOD.TXT", 2, "GOOD.TXT      corrupted (CRC-16 mismatch)\n", 2, both,
         extract_line("GOOD.TXT", "corrupted (CRC-16 mismatch)" + written_anyway)},
        {"LzwSizeWrong", [](sfxw::archive& a, sfxw::settings&) { a.entries[0].original_size += 1; }, 0, "GOOD.TXT", 2,
         "GOOD.TXT      corrupted (size mismatch: 5000 bytes decoded, 5001 recorded)\n", 2, both,
         extract_line("GOOD.TXT", "corrupted (size mismatch: 5000 bytes decoded, 5001 recorded)" + written_anyway)},
        {"StoredRunsPastTheEnd",
         [](sfxw::archive& a, sfxw::settings&) {
             // Only original_size changes. packed_size still fits the file, so the record passes
             // the directory check and list gives 0; the fault appears once the data is read and
             // the file ends before 1000000 bytes.
             a.entries[1].original_size = 1000000;
         },
         0, "NOISE.BIN", 2, "NOISE.BIN     corrupted (the archive ends inside its data)\n", 2, both,
         extract_line("NOISE.BIN", "corrupted (the archive ends inside its data)" + written_anyway)},
        {"UnknownMethod", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].method = 0x03; }, 0, "unknown(0x03)", 2,
         "NOISE.BIN     unknown compression method 0x03, skipped\n", 2, {"GOOD.TXT"},
         extract_line("NOISE.BIN", "unknown compression method 0x03, skipped")},
        {"UnsafeNames",
         [](sfxw::archive& a, sfxw::settings&) {
             // Both names are refused before anything is written, so the folder stays empty. list
             // still shows them and gives 0, as it only reads the directory. At 11 characters,
             // "../GOOD.TXT" still fits the padding of extract_line.
             a.entries[0].name = "../GOOD.TXT";
             a.entries[1].name = "..";
         },
         0, "../GOOD.TXT", 2, "../GOOD.TXT   unsafe name (it would reach outside the folder, or a device), skipped\n",
         2, {},
         extract_line("../GOOD.TXT", "unsafe name (it would reach outside the folder, or a device), skipped") +
             extract_line("..", "unsafe name (it would reach outside the folder, or a device), skipped")},
        {"ZeroOffsetPassedOver",
         [](sfxw::archive& a, sfxw::settings& s) {
             // This is the one case that changes the settings as well. With option 'Y', extract
             // leaves the entry at offset 0 out and still ends with 0, while test names the entry
             // as passed over and ends with 2.
             a.entries[1].data_offset = 0;
             a.entries[1].crc = 0x1234;
             s.extract_option = 'Y';
         },
         0, "(passed over: data offset 0)", 2, "(passed over by extraction: data offset 0)", 0, {"GOOD.TXT"},
         extract_line("GOOD.TXT", "verified")},
        {"NoSettingsBlock",
         [](sfxw::archive& a, sfxw::settings&) { a.stub = kit::bytes_of(std::string(3000, 'M')); }, 2,
         "has no single settings block", 2, "2 of 2 entries intact", 2, both, both_verified},
    };
}

void PrintTo(const damage_case& c, std::ostream* os) { *os << c.label; }

class Damaged : public ::testing::TestWithParam<damage_case> {};

// Each command works on the same D.EXE, and output and error text are joined before the search, so
// a case does not say which stream carries its message.
TEST_P(Damaged, ListTestAndExtractReportItWithTheirStatus) {
    const damage_case& c = GetParam();
    scratch_dir dir;
    sfxw::archive a = two_entries();
    sfxw::settings s = proc::test_settings();
    // An empty stub is the sign that the archive gets the real one. It has to be cleared before
    // the damage function runs, so that a stub set there survives and selects the other branch
    // below.
    a.stub.clear();
    c.damage(a, s);
    bytes file;
    if (a.stub.empty()) {
        file = proc::make_sfx(a, s);
    } else {
        file = sfxw::build(a);  // a stub of the test's own, used as it is
    }
    dir.write("D.EXE", file, true);

    run_result listed = proc::run_pack({"list", "D.EXE"}, dir.path());
    // The signal is checked apart from the status, so that a crash on a damaged file shows up as
    // one.
    EXPECT_EQ(listed.signal, 0);
    EXPECT_EQ(listed.status, c.list_status) << listed.out << listed.err;
    EXPECT_TRUE(kit::contains(listed.out + listed.err, c.list_text)) << listed.out << listed.err;

    run_result tested = proc::run_pack({"test", "D.EXE"}, dir.path());
    EXPECT_EQ(tested.signal, 0);
    EXPECT_EQ(tested.status, c.test_status) << tested.out << tested.err;
    EXPECT_TRUE(kit::contains(tested.out + tested.err, c.test_text)) << tested.out << tested.err;

    // The target lies one level down inside x. A name such as "../GOOD.TXT" that got through would
    // land in x, where the listing of x further down would reveal it.
    std::string into = dir.make_dir("x/into");
    run_result extracted = proc::run_pack({"extract", "D.EXE", "-C", "x/into"}, dir.path());
    EXPECT_EQ(extracted.signal, 0);
    EXPECT_EQ(extracted.status, c.extract_status) << extracted.out << extracted.err;
    std::vector<std::string> want = c.extracted;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kit::list_dir(into), want) << extracted.out << extracted.err;
    EXPECT_TRUE(kit::contains(extracted.out + extracted.err, c.extract_text))
        << extracted.out << extracted.err << "\nwanted: " << c.extract_text;
    EXPECT_EQ(kit::list_dir(dir.file("x")), std::vector<std::string>{"into"}) << "nothing written beside the target directory";
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"D.EXE", "x"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Damaged, ::testing::ValuesIn(damage_cases()),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// A good archive cut at every length past its stub: no trailer is left, so every command
// reports an unusable archive, and none of them crashes.

sfxw::archive sweep_archive() {
    // The entries are kept small because the tests below start a new process for each cut length.
    // TWO.TXT comes last, so its data is the first to suffer when bytes are removed from the end
    // of the data.
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("ONE.TXT", kit::text_bytes(150, 1), 1));
    a.entries.push_back(sfxw::lzw_entry("TWO.TXT", kit::text_bytes(400, 1), 2));
    return a;
}

// An archive is recognised by its trailer at the end, so losing even the last byte must make the
// file unusable. ASSERT is used inside the loops to stop at the first bad length instead of
// repeating the failure for each later one.
TEST(ZafPackTruncated, EveryCutIsAnUnusableArchive) {
    scratch_dir dir;
    bytes good = proc::make_sfx(sweep_archive(), proc::test_settings());
    size_t stub_size = proc::stub_image().size();
    ASSERT_GT(good.size(), stub_size);
    // Every command reads the directory the same way: list takes every cut, the other two
    // every eighth.
    for (size_t cut = stub_size - 3; cut < good.size(); ++cut) {
        dir.write("CUT.EXE", bytes(good.begin(), good.begin() + static_cast<long>(cut)));
        for (const char* command : {"list", "test", "extract"}) {
            // For example, cut 4096 is tried with all three commands, while cut 4097 is tried with
            // list alone.
            if (std::string(command) != "list" && cut % 8 != 0) continue;
            run_result r = proc::run_pack({command, "CUT.EXE"}, dir.path());
            ASSERT_EQ(r.signal, 0) << command << " at " << cut;
            ASSERT_EQ(r.status, 3) << command << " at " << cut << "\n" << r.out << r.err;
            ASSERT_TRUE(kit::contains(r.err, "ERROR: CUT.EXE: not a self-extracting archive (no trailer found)"))
                << command << " at " << cut << "\n" << r.err;
        }
    }
    // extract ran here without -C, so anything it wrote would have appeared beside CUT.EXE.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"CUT.EXE"});
    // EMPTY.EXE is not created at all. A missing archive gives 3, the same status as an unusable
    // one, whereas a missing input file of create gives 4.
    run_result empty = proc::run_pack({"list", "EMPTY.EXE"}, dir.path());
    EXPECT_EQ(empty.status, 3);
    EXPECT_TRUE(kit::contains(empty.err, "EMPTY.EXE: no such file")) << empty.err;
}

// The entries' data cut short under an intact directory and trailer: the records point past
// the data they had, and test and extract report damage at every length removed.
TEST(ZafPackTruncated, DataCutShortUnderAnIntactDirectory) {
    scratch_dir dir;
    sfxw::archive a = sweep_archive();
    bytes good = proc::make_sfx(a, proc::test_settings());
    size_t data_start = proc::stub_image().size();
    // The end of the data is worked out from the back of the file. This holds only while
    // sweep_archive has two entries with records of the normal size and nothing follows the
    // trailer.
    size_t data_end = good.size() - 2 * DIR_ENTRY_SIZE - ARCHIVE_TRAILER_SIZE;
    // Runs from one missing byte to the whole data region, both ends included.
    for (size_t removed = 1; removed <= data_end - data_start; ++removed) {
        // Joins the file up to the shortened data with the untouched directory and trailer. With
        // removed = 1, the byte just before the directory is dropped and the directory moves one
        // byte towards the start, while its records keep their old offsets and sizes.
        bytes cut(good.begin(), good.begin() + static_cast<long>(data_end - removed));
        cut.insert(cut.end(), good.begin() + static_cast<long>(data_end), good.end());
        dir.write("CUT.EXE", cut);
        run_result t = proc::run_pack({"test", "CUT.EXE"}, dir.path());
        ASSERT_EQ(t.signal, 0) << removed;
        ASSERT_EQ(t.status, 2) << removed << "\n" << t.out << t.err;
        // TWO.TXT holds the last data, so each cut takes from it first and it can never be
        // reported intact. ONE.TXT may still verify until the cut reaches its own bytes, so
        // nothing is asserted about it.
        ASSERT_FALSE(kit::contains(t.out, "TWO.TXT       OK")) << removed << "\n" << t.out;
        if (removed % 4 != 0) continue;
        std::string into = dir.make_dir("into");
        run_result x = proc::run_pack({"extract", "CUT.EXE", "-C", "into"}, dir.path());
        ASSERT_EQ(x.signal, 0) << removed;
        ASSERT_EQ(x.status, 2) << removed << "\n" << x.out << x.err;
        // The folder is removed after each extraction, so that files from one length cannot be
        // there for the next one and the final listing holds CUT.EXE alone.
        std::filesystem::remove_all(into);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"CUT.EXE"});
}

// ---------------------------------------------------------------------------------------
// create refuses what the stub would refuse or mishandle, names the culprit, and leaves no
// output and no temporary file; an existing output stays as it was.

struct refusal_case {
    std::string label;
    // Runs inside the test's own scratch folder, where it writes the inputs the case needs before
    // it returns the arguments. It is called twice per case, each time with a fresh folder.
    std::function<std::vector<std::string>(const scratch_dir&)> setup;  // arguments after "create OUT.EXE"
    // In this table 4 means that an input or option value cannot be stored and 1 that the command
    // line itself is wrong, as with two options that exclude each other.
    int status;
    std::string message;
};

std::vector<std::string> one_good(const scratch_dir& d) {
    d.write("GOOD.TXT", kit::text_bytes(10, 1));
    return {"GOOD.TXT"};
}

std::vector<refusal_case> refusal_cases() {
    // A file's own name is mapped to a DOS name; a name chosen with --as must be one.
    // The name is shown as every name is, its bytes outside printable ASCII as \xNN.
    auto name_case = [](const std::string& label, const std::string& name, const std::string& shown = "") {
        // The inner lambda captures the name by value because it runs long after this helper has
        // returned. An empty third argument means that the name is shown unchanged in the message.
        return refusal_case{label,
                            [name](const scratch_dir& d) {
                                d.write("GOOD.TXT", kit::text_bytes(10, 1));
                                // The argument has the form NAME=FILE, so "A+B.TXT=GOOD.TXT" asks
                                // for GOOD.TXT to be stored as A+B.TXT. The file itself is valid,
                                // which leaves the chosen name as the only cause of refusal.
                                return std::vector<std::string>{"--as", name + "=GOOD.TXT"};
                            },
                            4, "\"" + (shown.empty() ? name : shown) + "\" is not a plain DOS file name"};
    };
    // GOOD.TXT and these options, with a file of the options' own written first when one is named.
    struct own_file {
        std::string name, text;
    };
    // The options are appended after GOOD.TXT, so that the input is in order and only the option
    // can be refused. Options and file are captured by value, as the lambda is called after the
    // table has been built.
    auto option_case = [](const std::string& label, const std::vector<std::string>& options, int status,
                          const std::string& message, const own_file& file = {}) {
        return refusal_case{label,
                            [options, file](const scratch_dir& d) {
                                auto args = one_good(d);
                                if (!file.name.empty()) d.write_text(file.name, file.text);
                                args.insert(args.end(), options.begin(), options.end());
                                return args;
                            },
                            status, message};
    };
    // A block with empty banner and name: 4 + 256 + 3 + 13 = 276 bytes, the same layout as in
    // tiny_stub. Two of them with "gap" between leave no single place for create to write its
    // settings.
    const std::string settings_block = "~~~y" + std::string(256, '\0') + "```" + std::string(13, '\0');
    return {
        name_case("BaseTooLong", "NINECHARS.TXT"),
        name_case("ExtensionTooLong", "A.TEXT"),
        name_case("EmptyBase", ".PROFILE"),
        name_case("EmptyExtension", "NAME."),
        name_case("TwoDots", "A.B.C"),
        name_case("Space", "A B.TXT"),
        name_case("Plus", "A+B.TXT"),
        name_case("NonAscii", "\xC3\xA9T\xC3\xA9.TXT", "\\xC3\\xA9T\\xC3\\xA9.TXT"),
        {"DuplicateIgnoringCase",
         [](const scratch_dir& d) {
             // The two files lie in different folders, so both can exist even on a file system
             // that ignores case. They collide only as entry names, which carry no folder and are
             // compared without regard to case.
             d.write("readme.txt", kit::text_bytes(10, 1));
             put(d, "sub/README.TXT", kit::text_bytes(20, 1));
             return std::vector<std::string>{"readme.txt", "sub/README.TXT"};
         },
         4, "sub/README.TXT: its name \"README.TXT\" is already taken by readme.txt"},
        {"MoreThan300Files",
         [](const scratch_dir& d) {
             std::vector<std::string> names;
             // F0 to F300 makes 301 distinct names, one more than the limit.
             for (int i = 0; i < 301; ++i) {
                 names.push_back("F" + std::to_string(i));
                 d.write(names.back(), kit::text_bytes(1, 1));
             }
             return names;
         },
         4, "too many files: 301, a self-extracting file holds at most 300"},
        {"FileOf2GiB",
         [](const scratch_dir& d) {
             d.write("HUGE.BIN", {});
             // 1 << 31 is 2147483648, one more than a signed 32-bit size can hold. It is shifted
             // as a 64-bit value because the result does not fit an int.
             std::filesystem::resize_file(d.file("HUGE.BIN"), uint64_t{1} << 31);  // sparse
             return std::vector<std::string>{"HUGE.BIN"};
         },
         4, "HUGE.BIN: 2147483648 bytes; files of 2 GiB or more cannot be stored"},
        {"TimeBeyond2038",
         [](const scratch_dir& d) {
             d.write("LATE.TXT", kit::text_bytes(10, 1));
             // 2^31 seconds is 2038-01-19 03:14:08 UTC, the first second past the signed 32-bit
             // range. The 64-bit constant keeps the value from overflowing before it reaches
             // set_mtime.
             set_mtime(d.file("LATE.TXT"), int64_t{1} << 31);
             return std::vector<std::string>{"LATE.TXT"};
         },
         4, "LATE.TXT: its modification time lies outside"},
        {"MissingFile", [](const scratch_dir&) { return std::vector<std::string>{"NOPE.TXT"}; }, 4,
         "NOPE.TXT: no such file"},
        {"DirectoryAsFile",
         [](const scratch_dir& d) {
             d.make_dir("SUBDIR");
             return std::vector<std::string>{"SUBDIR"};
         },
         4, "SUBDIR: the folder holds no files to store"},
        option_case("Banner256Bytes", {"--banner=" + std::string(256, 'b')}, 4,
                    "the banner is longer than 255 bytes (256)"),
        option_case("BannerFile256Bytes", {"--banner-file", "BANNER"}, 4, "the banner is longer than 255 bytes",
                    {"BANNER", std::string(256, 'b')}),
        option_case("StoredNameTooLong", {"--name", "THIRTEEN.EXEX"}, 4,
                    "--name \"THIRTEEN.EXEX\" is longer than 12 characters"),
        // The stub opens its stored name as a file in the current directory, and prints it:
        // a plain DOS name, as --as asks.
        option_case("StoredNameWithASlash", {"--name", "a/b.exe"}, 4,
                    "ERROR: --name \"a/b.exe\" is not a plain DOS file name (1 to 8 characters, optionally a dot "
                    "and 1 to 3 more; letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~)\n"),
        option_case("StoredNameWithABackslash", {"--name", "a\\b.exe"}, 4,
                    "--name \"a\\b.exe\" is not a plain DOS file name"),
        option_case("StoredNameWithADriveColon", {"--name", "c:setup"}, 4,
                    "--name \"c:setup\" is not a plain DOS file name"),
        option_case("StoredNameDotDot", {"--name", ".."}, 4, "--name \"..\" is not a plain DOS file name"),
        option_case("StoredNameWithASpace", {"--name", "my setup"}, 4,
                    "--name \"my setup\" is not a plain DOS file name"),
        option_case("StoredNameWithControlBytes", {"--name", "a\x1b[2J\a"}, 4,
                    "ERROR: --name \"a\\x1B[2J\\x07\" is not a plain DOS file name"),
        option_case("StoredNameIsADevice", {"--name", "nul.exe"}, 4,
                    "ERROR: --name \"nul.exe\" is a device name to DOS and Windows (CON, PRN, AUX, NUL, "
                    "CLOCK$, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, with any extension), not a file name "
                    "there\n"),
        option_case("StubWithoutSettingsBlock", {"--stub", "STUB"}, 4, "stub STUB: no settings block found",
                    {"STUB", std::string(5000, 'S')}),
        option_case("StubWithTwoSettingsBlocks", {"--stub", "STUB"}, 4,
                    "stub STUB: more than one place looks like a settings block",
                    {"STUB", settings_block + "gap" + settings_block}),
        option_case("MissingStub", {"--stub", "NO-STUB"}, 4, "stub NO-STUB: no such file"),
        option_case("UnknownMethod", {"--method", "zip"}, 1, "--method"),
        option_case("BannerAndBannerFile", {"--banner", "x", "--banner-file", "GOOD.TXT"}, 1, "excludes"),
        {"NoFiles", [](const scratch_dir&) { return std::vector<std::string>{}; }, 1, "FILE"},
    };
}

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.label; }

class Refused : public ::testing::TestWithParam<refusal_case> {};

// A refusal has to leave the folder exactly as it was, whether or not there was an output before.
// That covers both a leftover new file and an old output that is deleted or cut short.
TEST_P(Refused, NamesTheCauseAndWritesNothing) {
    const refusal_case& c = GetParam();
    for (bool out_existed : {false, true}) {
        scratch_dir dir;
        std::vector<std::string> inputs = c.setup(dir);
        if (out_existed) dir.write_text("OUT.EXE", "previous contents");
        // The listing is taken after the inputs and the old output are in place, so it already
        // contains them and any difference afterwards comes from create.
        std::vector<std::string> before = dir.list();
        std::vector<std::string> args = {"create", "OUT.EXE"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        run_result r = proc::run_pack(args, dir.path());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(kit::contains(r.err, c.message)) << r.err;
        EXPECT_EQ(dir.list(), before) << "no output and no temporary file";
        // The listing compares names only, so the contents of the old output need a check of their
        // own.
        if (out_existed) {
            EXPECT_EQ(dir.read_text("OUT.EXE"), "previous contents");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Refused, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.label; });

// The limits themselves are accepted: a 255-byte banner, a 12-character name, 8 + 3 names.
TEST(ZafPackCreate, AcceptsTheLimits) {
    scratch_dir dir;
    dir.write("EIGHTCHR.EXT", kit::text_bytes(10, 1));
    std::string banner(255, 'b');
    run_result r = proc::run_pack({"create", "OUT.EXE", "EIGHTCHR.EXT", "--banner", banner, "--name", "TWELVE12.EXE",
                         "--no-zero-offset"},
                        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    bytes image = dir.read("OUT.EXE");
    long block = sfxw::find_settings_block(image);
    // A negative result means that no block was found. The assertion has to come before the
    // indexing below, which would otherwise read at a meaningless offset.
    ASSERT_GE(block, 0);
    EXPECT_EQ(image[block + 3], 'n') << "extract option set so that offset-0 entries are passed over";
    // Reading as a C string also checks the closing zero. The banner takes bytes 4 to 258 of the
    // block, leaving 259 for its zero just before the backticks; the 12-character name takes 263
    // to 274 and leaves 275. A missing zero would make the string run on and differ.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[block + 4])), banner);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[block + 263])), "TWELVE12.EXE");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"EIGHTCHR.EXT", "OUT.EXE"}));
}

// Without --name the stored name is the output's file name when it is a plain DOS name that
// is no device's, and otherwise the stub's own; without --banner the stub's banner stays.
TEST(ZafPackCreate, StoredNameDefaultsToTheOutputName) {
    scratch_dir dir;
    dir.write("F.TXT", kit::text_bytes(10, 1));
    // The fallback values are read from the stub in use, not written into the test, so the test
    // holds for whatever name and banner that stub carries.
    bytes stub = proc::stub_image();
    long stub_block = sfxw::find_settings_block(stub);
    ASSERT_GE(stub_block, 0);
    std::string stub_banner(reinterpret_cast<const char*>(&stub[stub_block + 4]));
    std::string stub_name(reinterpret_cast<const char*>(&stub[stub_block + 263]));
    struct row {
        std::string out;
        std::string stored;
        bool posix_only;  // a name Windows cannot give a file: a device's, or with a control byte
    };
    // The first two names are stored as they are, with their case kept. The others fall back to
    // the stub's name: base too long, a space, two dots, a four-letter extension, a device with
    // and without extension, and a control byte. None of them is an error, unlike the same kind of
    // name given with --name.
    for (const row& r : {row{"SHORT.EXE", "SHORT.EXE", false}, row{"setup.exe", "setup.exe", false},
                         row{"a-much-longer-name.bin", stub_name, false}, row{"my setup.exe", stub_name, false},
                         row{"a.b.exe", stub_name, false}, row{"setup.exe1", stub_name, false},
                         row{"con.exe", stub_name, true}, row{"COM3", stub_name, true},
                         row{"s\x1b[2J.exe", stub_name, true}}) {
        if (r.posix_only && proc::wine::pack_is_windows()) continue;
        run_result made = proc::run_pack({"create", r.out, "F.TXT"}, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        bytes image = dir.read(r.out);
        long block = sfxw::find_settings_block(image);
        ASSERT_GE(block, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[block + 263])), r.stored) << r.out;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[block + 4])), stub_banner) << r.out;
        // This is the default option byte; --no-zero-offset turns it into 'n', as AcceptsTheLimits
        // shows.
        EXPECT_EQ(image[block + 3], 'y');
    }
}

// ---------------------------------------------------------------------------------------
// extract: existing files are replaced only by verified data unless --force.

TEST(ZafPackExtract, CorruptedDataReplacesExistingFilesOnlyWithForce) {
    // The same archive is extracted twice over existing files, without and with --force. The
    // option decides only about the corrupted entry: the intact one replaces its old file in both
    // runs, and the status is 2 both times.
    struct row {
        bool force;
        std::string kept;
        std::string bad_line;  // BAD.TXT's line on standard output
    };
    const std::string corrupted = "corrupted (CRC-16 mismatch); ";
    for (const row& r : {row{false, "mine", corrupted + "not written, the file that was there is kept"},
                         row{true, "", corrupted + "written over the file that was there (--force)"}}) {
        scratch_dir dir;
        sfxw::archive a;
        a.entries.push_back(sfxw::stored_entry("BAD.TXT", kit::text_bytes(100, 1), 5));
        // Flipping all 16 bits is certain to give a different CRC. The data itself stays
        // untouched, so with --force the written file can be compared with the original text.
        a.entries.back().crc ^= 0xFFFF;
        a.entries.push_back(sfxw::stored_entry("FINE.TXT", kit::text_bytes(50, 1), 6));
        dir.write("A.EXE", proc::make_sfx(a, proc::test_settings()), true);
        std::string into = dir.make_dir("into");
        // The old files exist before extraction and differ from the stored contents, so it can be
        // told from the bytes whether each one was kept or replaced.
        dir.write_text("into/BAD.TXT", "mine");
        dir.write_text("into/FINE.TXT", "old");
        std::vector<std::string> args = {"extract", "A.EXE", "-C", "into"};
        if (r.force) args.push_back("--force");
        run_result x = proc::run_pack(args, dir.path());
        EXPECT_EQ(x.status, 2) << x.err;
        EXPECT_EQ(x.out, extract_line("BAD.TXT", r.bad_line) +
                             extract_line("FINE.TXT", "verified, replaced the file that was there"));
        EXPECT_EQ(x.err, "ERROR: A.EXE: not every entry was extracted intact\n");
        if (r.force) {
            EXPECT_EQ(dir.read("into/BAD.TXT"), kit::text_bytes(100, 1));
        } else {
            EXPECT_EQ(dir.read_text("into/BAD.TXT"), r.kept);
        }
        EXPECT_EQ(dir.read("into/FINE.TXT"), kit::text_bytes(50, 1)) << "verified data replaces an existing file";
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.EXE", "into"}));
        EXPECT_EQ(kit::list_dir(into), (std::vector<std::string>{"BAD.TXT", "FINE.TXT"})) << "no temporary file left";
    }
}

// A directory under an entry's name is refused by name, and no temporary file stays behind.
TEST(ZafPackExtract, DirectoryUnderAnEntryNameIsRefused) {
    scratch_dir dir;
    dir.write("A.TXT", kit::text_bytes(10, 1));
    dir.write("B.TXT", kit::text_bytes(20, 1));
    ASSERT_EQ(proc::run_pack({"create", "X.EXE", "A.TXT", "B.TXT"}, dir.path()).status, 0);
    // The folder into/A.TXT takes the place where the first entry would go. It is the first entry
    // on purpose: B.TXT after it shows that extraction carries on past the refusal.
    std::string into = dir.make_dir("into/A.TXT");
    run_result x = proc::run_pack({"extract", "X.EXE", "-C", "into"}, dir.path());
    EXPECT_EQ(x.status, 2) << x.out << x.err;
    EXPECT_EQ(x.out, "Skipping:   A.TXT         a directory is there under its name, skipped\n" +
                         extract_line("B.TXT", "verified"));
    EXPECT_EQ(x.err, "ERROR: X.EXE: not every entry was extracted intact\n");
    // A.TXT in this listing is the directory itself, still in place; a temporary file would be a
    // third name.
    EXPECT_EQ(kit::list_dir(dir.file("into")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(dir.read("into/B.TXT"), kit::text_bytes(20, 1));
}

// A folder that is not there is made, with the folders above it, as unzip -d does; one that
// cannot be made (a file in the way) is named with the system's reason.
TEST(ZafPackExtract, MissingTargetDirectoryIsMade) {
    scratch_dir dir;
    dir.write("GOOD.TXT", kit::text_bytes(10, 1));
    ASSERT_EQ(proc::run_pack({"create", "A.EXE", "GOOD.TXT"}, dir.path()).status, 0);
    run_result x = proc::run_pack({"extract", "A.EXE", "-C", "nowhere/deeper"}, dir.path());
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(x.err, "");
    EXPECT_EQ(dir.read("nowhere/deeper/GOOD.TXT"), kit::text_bytes(10, 1));
    // Only the top level is listed, so the new folder appears as "nowhere" without the one inside
    // it.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.EXE", "GOOD.TXT", "nowhere"}));

    run_result verbose = proc::run_pack({"extract", "A.EXE", "-C", "other", "-v"}, dir.path());
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // The two lines are searched for as one piece, which fixes their order: the folder is reported
    // before the extraction starts.
    EXPECT_TRUE(kit::contains(verbose.out, "Made the folder other\nExtracting 1 entry into other\n")) << verbose.out;

    // GOOD.TXT is a regular file, so no folder can be made beneath it. The status is 5, and
    // standard output stays empty because the failure comes before the first entry.
    run_result blocked = proc::run_pack({"extract", "A.EXE", "-C", "GOOD.TXT/inside"}, dir.path());
    EXPECT_EQ(blocked.status, 5);
    EXPECT_EQ(blocked.out, "");
    EXPECT_EQ(blocked.err, "ERROR: GOOD.TXT/inside: the folder cannot be made (Not a directory)\n");
    // A pattern that matches nothing makes no folder; nor does -O, which writes none.
    EXPECT_EQ(proc::run_pack({"extract", "A.EXE", "NONE", "-C", "unmade"}, dir.path()).status, 1);
    EXPECT_EQ(proc::run_pack({"extract", "A.EXE", "-O", "-C", "unmade"}, dir.path()).status, 0);
    // "other" comes from the verbose run above; "unmade" must be missing after both commands that
    // named it.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.EXE", "GOOD.TXT", "nowhere", "other"}));
}

// A full disk, made by a file size limit: create leaves neither OUT nor its temporary file,
// extract leaves no temporary file and no partial entry, and says that the limit was reached
// (the entry's line ends, then the error names the file being written).
TEST(ZafPackDiskFull, NothingPartialIsLeft) {
    scratch_dir dir;
    dir.write("BIG.TXT", kit::text_bytes(100000, 1));
    dir.write("NOISE.BIN", kit::random_bytes(200000, 4));
    ASSERT_EQ(proc::run_pack({"create", "GOOD.EXE", "BIG.TXT", "NOISE.BIN"}, dir.path()).status, 0);
    size_t stub_size = proc::stub_image().size();
    size_t good_size = dir.read("GOOD.EXE").size();  // what OUT.EXE would grow to
    struct row {
        std::vector<std::string> args;
        uint64_t limit;
        int status;
        std::string message;
        std::vector<std::string> extracted;
        std::string out;  // extract: its lines, whole
    };
    const std::string stopped = "stopped: file size limit reached";
    // Each limit is chosen to strike at a certain point. Half the stub stops create before it
    // reaches any entry; 100000 below the full size falls within the 200000 bytes of noise near
    // the end. For extract, 50000 stops the 100000 bytes of BIG.TXT, while 150000 lets it through
    // and stops NOISE.BIN. create ends with 5 and extract with 25.
    const std::vector<row> rows = {
        {{"create", "OUT.EXE", "BIG.TXT", "NOISE.BIN"}, stub_size / 2, 5, "OUT.EXE: cannot write", {}, ""},
        {{"create", "OUT.EXE", "BIG.TXT", "NOISE.BIN"}, good_size - 100000, 5, "OUT.EXE: cannot write", {}, ""},
        {{"extract", "GOOD.EXE", "-C", "into"}, 50000, 25, "ERROR: into/BIG.TXT: file size limit reached\n", {},
         extract_line("BIG.TXT", stopped)},
        {{"extract", "GOOD.EXE", "-C", "into"}, 150000, 25, "ERROR: into/NOISE.BIN: file size limit reached\n",
         {"BIG.TXT"}, extract_line("BIG.TXT", "verified") + extract_line("NOISE.BIN", stopped)},
    };
    for (const row& r : rows) {
        // The folder is emptied for each row, so that BIG.TXT from one extraction cannot pass for
        // the result of another. On the first pass there is nothing to remove, which remove_all
        // does not treat as an error.
        std::filesystem::remove_all(dir.file("into"));
        dir.make_dir("into");
        proc::run_options o = proc::pack_options(r.args, dir.path());
        o.file_size_limit = r.limit;
        run_result x = proc::run(o);
        EXPECT_EQ(x.status, r.status) << r.args[0] << " " << r.limit << "\n" << x.out << x.err;
        EXPECT_TRUE(kit::contains(x.err, r.message)) << x.err;
        // For extract both streams are compared whole, so an extra message would fail; for create
        // only the start of the reason is looked for.
        if (r.args[0] == "extract") {
            EXPECT_EQ(x.err, r.message);
            EXPECT_EQ(x.out, r.out);
        }
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.TXT", "GOOD.EXE", "NOISE.BIN", "into"})) << r.limit;
        EXPECT_EQ(kit::list_dir(dir.file("into")), r.extracted) << "only verified entries, no temporary file";
    }
}

// An interrupt while create runs deletes its temporary file: OUT is either absent or complete.
TEST(ZafPackInterrupt, CreateLeavesNoTemporaryFile) {
    scratch_dir dir;
    dir.write("A.BIN", kit::random_bytes(3 * 1024 * 1024, 8));
    dir.write("B.BIN", kit::random_bytes(3 * 1024 * 1024, 9));
    // Six MiB of noise with lzw forced give create enough work for the signal to arrive while it
    // is still running.
    proc::run_options o = proc::pack_options({"create", "OUT.EXE", "A.BIN", "B.BIN", "--method", "lzw"}, dir.path());
    // The step waits until the progress line names the first file and then sends SIGTERM without
    // typing anything. It needs a terminal, because create draws no progress into a pipe.
    proc::pty_result r = proc::run_pty(o, {{"(1 of 2) A.BIN", false, "", SIGTERM}});
    EXPECT_TRUE(r.steps_done) << r.run.out;
    // The signal races with the end of the work, so two results are right: 130 for an interrupted
    // run, although the signal sent is SIGTERM, and 0 if create finished first. Each one fixes
    // what the folder must hold.
    EXPECT_TRUE(r.run.status == 130 || r.run.status == 0) << r.run.status << "\n" << r.run.out;
    // Puts the status into the test report, so that it can be seen afterwards which of the two
    // branches ran.
    RecordProperty("exit_status", r.run.status);
    if (r.run.status == 130) {
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.BIN", "B.BIN"}));
    } else {
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.BIN", "B.BIN", "OUT.EXE"}));
        EXPECT_EQ(proc::run_pack({"test", "OUT.EXE"}, dir.path()).status, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Help, version and usage.

TEST(ZafPackUsage, HelpVersionAndUsageErrors) {
    scratch_dir dir;
    struct row {
        std::vector<std::string> args;
        int status;
        // Both streams are joined, so a row does not say whether its text is help on standard
        // output or an error message.
        std::string text;  // in stdout + stderr
    };
    const std::vector<row> rows = {
        {{"--help"}, 0, "create"},
        {{"--version"}, 0, "zaf-pack 1.0.0"},
        {{"create", "--help"}, 0, "--banner-file"},
        {{"list", "--help"}, 0, "SFX"},
        {{"test", "--help"}, 0, "SFX"},
        {{"extract", "--help"}, 0, "--force"},
        {{}, 1, "subcommand"},
        {{"unpack", "X"}, 1, "unknown command \"unpack\""},
        {{"list"}, 1, "SFX"},
        {{"extract", "A.EXE", "--bogus"}, 1, "--bogus"},
    };
    for (const row& r : rows) {
        run_result x = proc::run_pack(r.args, dir.path());
        // The arguments are joined to name the failing row, as the loop has no other label.
        std::string joined;
        for (const auto& a : r.args) joined += a + " ";
        EXPECT_EQ(x.status, r.status) << joined << x.out << x.err;
        EXPECT_TRUE(kit::contains(x.out + x.err, r.text)) << joined << x.out << x.err;
    }
}

// ---------------------------------------------------------------------------------------
// The progress display of create: on a terminal for a large input, never into a pipe.

TEST(ZafPackCreate, ProgressOnlyOnATerminal) {
    scratch_dir dir;
    dir.write("BIG.BIN", kit::random_bytes(5 * 1024 * 1024, 2));
    dir.write("SMALL.TXT", kit::text_bytes(100, 1));

    // Two folders allow both runs to use the file name OUT.EXE. The stored name follows the
    // output's file name, so the byte comparison at the end would fail with two different names.
    dir.make_dir("tty");
    dir.make_dir("pipe");
    proc::run_options o =
        proc::pack_options({"create", "tty/OUT.EXE", "BIG.BIN", "SMALL.TXT", "--method", "stored"}, dir.path());
    proc::pty_result on_tty = proc::run_pty(o, {});
    EXPECT_EQ(on_tty.run.status, 0) << on_tty.run.out;
    EXPECT_TRUE(kit::contains(on_tty.run.out, "\rPacking   0%  (1 of 2) BIG.BIN")) << on_tty.run.out;
    // The line is drawn again only when a quarter of a second has passed: whether the second
    // file is shown depends on the machine (test_create_progress.cpp shows it on a clock of its
    // own). Every percentage drawn moves on from the one before.
    int last = -1;
    // Walks through each drawing of the line; the carriage return marks its start, because the
    // line is redrawn in place.
    for (size_t at = on_tty.run.out.find("\rPacking "); at != std::string::npos;
         at = on_tty.run.out.find("\rPacking ", at + 1)) {
        // "\rPacking " is 9 characters long, and the percentage follows in a field three wide. For
        // "\rPacking   0%" the piece is two spaces and a 0, and stoi skips the spaces and gives 0.
        int percent = std::stoi(on_tty.run.out.substr(at + 9, 3));
        EXPECT_GE(percent, last) << on_tty.run.out;
        // A finished run does not draw 100, so the highest value that may appear is 99.
        EXPECT_LT(percent, 100) << on_tty.run.out;
        last = percent;
    }

    run_result piped = proc::run_pack({"create", "pipe/OUT.EXE", "BIG.BIN", "SMALL.TXT", "--method", "stored"}, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // Drawing progress must not affect what is written, so the run on the terminal and the run
    // into a pipe have to give the same bytes.
    EXPECT_EQ(dir.read("tty/OUT.EXE"), dir.read("pipe/OUT.EXE"));
}

}  // namespace
