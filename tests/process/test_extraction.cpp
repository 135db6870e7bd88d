// Extraction from end to end: self-extracting files made with the writer and the compressor,
// run as the real program in a scratch directory, with the whole of standard output and
// standard error, the status, every file's bytes and time, and the absence of temporary files
// checked. One table of scenarios; the interrupt and disk-full cases follow it.
#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kit/data.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"

namespace {

using namespace fixture;

using proc::bytes;
using kit::bytes_of;

std::string corrupted(const std::string& name, const std::string& reason) {
    return "\b\b\b\bERROR: File " + name + " corrupted, " + reason + "\n";
}
const std::string OVERWRITE_Q = "Should corrupted file overwrite existing file (y/N) ? ";
const std::string UNKNOWN = "\b\b\b\bUNKNOWN compression method ... Skipping\n";

// A compressed stream whose third code makes entry 257 its own prefix, so that expanding it
// never reaches a literal: the decoder stops with a stack overflow after "AAA".
// Fields, 9 bits each: 65 (first code 'A'), 257 (beyond next_code: "AA"), 300 (beyond
// next_code again: entry 257 gets prefix 257 and its expansion loops).
const bytes LOOPING_STREAM = {0x20, 0xC0, 0x65, 0x80};

struct expected_file {
    std::optional<bytes> content;  // none: not checked
    int64_t mtime;                 // -1: not checked
};

struct scenario {
    std::string name;
    std::function<void(sfxw::archive&, sfxw::settings&)> make;
    std::map<std::string, bytes> existing;  // files in the directory before the run
    std::vector<std::string> args;
    std::string input;
    std::string out;   // after the prompt (normal mode), or the whole of it (quiet mode)
    std::string err;
    int status;
    std::map<std::string, expected_file> files;  // every file afterwards, the sfx excepted
};

const int32_t T1 = 1000000000;  // 2001-09-09
const int32_t T2 = 1234567890;  // 2009-02-13

std::vector<scenario> scenarios() {
    std::vector<scenario> v;
    const bytes hello = bytes_of("hello, world\n");
    const bytes text = kit::text_bytes(5000, 1);
    const bytes old = bytes_of("the file that was there before\n");

    v.push_back({"StoredAndCompressedVerified",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     a.entries.push_back(sfxw::stored_entry("HELLO.TXT", hello, T1));
                     a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", text, T2));
                     a.entries.push_back(sfxw::stored_entry("EMPTY.DAT", {}, T1));
                     a.entries.push_back(sfxw::lzw_entry("EMPTYZ.DAT", {}, T2));
                 },
                 {}, {}, "y",
                 "\n\n" + verified("HELLO.TXT") + verified("TEXT.TXT") + verified("EMPTY.DAT") + verified("EMPTYZ.DAT"),
                 "", 0,
                 {{"HELLO.TXT", {hello, T1}}, {"TEXT.TXT", {text, T2}}, {"EMPTY.DAT", {{}, T1}}, {"EMPTYZ.DAT", {{}, T2}}}});

    v.push_back({"VerifiedReplacesExistingWithoutQuestion",
                 [=](sfxw::archive& a, sfxw::settings&) { a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", text, T2)); },
                 {{"TEXT.TXT", old}}, {}, "y", "\n\n" + verified("TEXT.TXT"), "", 0, {{"TEXT.TXT", {text, T2}}}});

    // Each reason, with a second one present where one can be, to check their order.
    v.push_back({"CrcErrorBeforeSizeMismatch",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     sfxw::entry e = sfxw::lzw_entry("TEXT.TXT", text, T2);
                     e.crc ^= 1;
                     e.original_size += 1;
                     a.entries.push_back(e);
                 },
                 {}, {}, "y", "\n\n" + extracting("TEXT.TXT"), corrupted("TEXT.TXT", "CRC error"), 43,
                 {{"TEXT.TXT", {text, T2}}}});
    v.push_back({"StackOverflowBeforeSizeMismatch",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     sfxw::entry e;
                     e.name = "LOOP.DAT";
                     e.data = LOOPING_STREAM;
                     e.method = 1;
                     e.original_size = 10;
                     e.mod_time = T1;
                     e.crc = sfxw::crc_of(LOOPING_STREAM);
                     a.entries.push_back(e);
                 },
                 {}, {}, "y", "\n\n" + extracting("LOOP.DAT"), corrupted("LOOP.DAT", "Stack Overflow"), 43,
                 {{"LOOP.DAT", {bytes_of("AAA"), T1}}}});
    v.push_back({"SizeMismatch",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     sfxw::entry e = sfxw::lzw_entry("TEXT.TXT", text, T2);
                     e.original_size -= 1;
                     a.entries.push_back(e);
                 },
                 {}, {}, "y", "\n\n" + extracting("TEXT.TXT"), corrupted("TEXT.TXT", "Size Mismatch"), 43,
                 {{"TEXT.TXT", {text, T2}}}});

    // A corrupted file over an existing one: the answer decides.
    auto bad_hello = [=](sfxw::archive& a, sfxw::settings&) {
        sfxw::entry e = sfxw::stored_entry("HELLO.TXT", hello, T1);
        e.crc ^= 0x8000;
        a.entries.push_back(e);
    };
    struct answer {
        const char* label;
        std::string keys;
        std::string echo;
        bool replace;
    };
    for (const answer& ans : {answer{"LowerY", "yy", "y", true}, answer{"UpperY", "yY", "Y", true},
                              answer{"No", "yn", "n", false}, answer{"Enter", "y\n", "\n", false},
                              answer{"EndOfInput", "y", "", false}}) {
        v.push_back({std::string("CorruptedOverExisting") + ans.label, bad_hello, {{"HELLO.TXT", old}}, {}, ans.keys,
                     "\n\n" + extracting("HELLO.TXT"), corrupted("HELLO.TXT", "CRC error") + OVERWRITE_Q + ans.echo + "\n",
                     43, {{"HELLO.TXT", ans.replace ? expected_file{hello, T1} : expected_file{old, -1}}}});
    }
    v.push_back({"QuietCorruptedOverExistingKeepsIt", bad_hello, {{"HELLO.TXT", old}}, {"!"}, "", "", "", 43,
                 {{"HELLO.TXT", {old, -1}}}});
    v.push_back({"QuietCorruptedOverNothingIsInstalled", bad_hello, {}, {"!"}, "", "", "", 43,
                 {{"HELLO.TXT", {hello, T1}}}});
    v.push_back({"QuietVerified",
                 [=](sfxw::archive& a, sfxw::settings&) { a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", text, T2)); },
                 {}, {"!quiet"}, "", "", "", 0, {{"TEXT.TXT", {text, T2}}}});

    // Entries at offset 0: chosen only by a lower-case 'y' in the settings.
    const bytes head(proc::stub_image().begin(), proc::stub_image().begin() + 16);
    auto at_zero = [=](uint8_t option) {
        return [=](sfxw::archive& a, sfxw::settings& s) {
            s.extract_option = option;
            sfxw::entry e = sfxw::stored_entry("HEAD.BIN", head, T1);
            e.data.clear();
            e.data_offset = 0;
            a.entries.push_back(e);
            a.entries.push_back(sfxw::stored_entry("HELLO.TXT", hello, T1));
        };
    };
    v.push_back({"OffsetZeroWithLowerY", at_zero('y'), {}, {}, "y", "\n\n" + verified("HEAD.BIN") + verified("HELLO.TXT"),
                 "", 0, {{"HEAD.BIN", {head, T1}}, {"HELLO.TXT", {hello, T1}}}});
    v.push_back({"OffsetZeroWithUpperYIsPassedOver", at_zero('Y'), {}, {}, "y", "\n\n" + verified("HELLO.TXT"), "", 0,
                 {{"HELLO.TXT", {hello, T1}}}});

    // Only the low four bits of the method count.
    auto with_method = [=](uint8_t method, bool lzw) {
        return [=](sfxw::archive& a, sfxw::settings&) {
            sfxw::entry e = lzw ? sfxw::lzw_entry("DATA.TXT", text, T1) : sfxw::stored_entry("DATA.TXT", text, T1);
            e.method = method;
            a.entries.push_back(e);
        };
    };
    v.push_back({"Method21IsLzw", with_method(0x21, true), {}, {}, "y", "\n\n" + verified("DATA.TXT"), "", 0,
                 {{"DATA.TXT", {text, T1}}}});
    v.push_back({"Method12IsStored", with_method(0x12, false), {}, {}, "y", "\n\n" + verified("DATA.TXT"), "", 0,
                 {{"DATA.TXT", {text, T1}}}});
    v.push_back({"Method03IsUnknown", with_method(0x03, false), {}, {}, "y", "\n\n" + extracting("DATA.TXT") + UNKNOWN,
                 "", 66, {}});
    v.push_back({"Method10IsUnknown", with_method(0x10, true), {{"DATA.TXT", old}}, {}, "y",
                 "\n\n" + extracting("DATA.TXT") + UNKNOWN, "", 66, {{"DATA.TXT", {old, -1}}}});
    v.push_back({"UnknownMethodAndIgnoredRecordGiveThree",
                 [=](sfxw::archive& a, sfxw::settings& s) {
                     with_method(0x03, false)(a, s);
                     sfxw::entry bad = sfxw::stored_entry("BAD.TXT", hello, T1);
                     bad.data_offset = -1;
                     a.entries.push_back(bad);
                 },
                 {}, {}, "y", "", "", 3, {}});

    v.push_back({"SameNameTwiceSecondReplacesFirst",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     a.entries.push_back(sfxw::stored_entry("TWICE.TXT", hello, T1));
                     a.entries.push_back(sfxw::lzw_entry("TWICE.TXT", text, T2));
                 },
                 {}, {}, "y", "\n\n" + verified("TWICE.TXT") + verified("TWICE.TXT"), "", 0, {{"TWICE.TXT", {text, T2}}}});
    v.push_back({"TwelveCharacterNameFillsItsColumn",
                 [=](sfxw::archive& a, sfxw::settings&) { a.entries.push_back(sfxw::stored_entry("ABCDEFGH.TXT", hello, T1)); },
                 {}, {}, "y", "\n\nExtracting: ABCDEFGH.TXT  -      \b\b\b\bVerified.\n", "", 0,
                 {{"ABCDEFGH.TXT", {hello, T1}}}});
    v.push_back({"TwoCorruptedGiveTwo",
                 [=](sfxw::archive& a, sfxw::settings& s) {
                     bad_hello(a, s);
                     sfxw::entry e = sfxw::lzw_entry("TEXT.TXT", text, T2);
                     e.original_size += 5;
                     a.entries.push_back(e);
                 },
                 {}, {}, "y", "\n\n" + extracting("HELLO.TXT") + extracting("TEXT.TXT"),
                 corrupted("HELLO.TXT", "CRC error") + corrupted("TEXT.TXT", "Size Mismatch"), 2,
                 {{"HELLO.TXT", {hello, T1}}, {"TEXT.TXT", {text, T2}}}});

    // Names with a directory part, or no name at all, never reach the file system.
    v.push_back({"UnsafeNamesAreSkipped",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     for (const char* n : {"../EVIL.TXT", "SUB/X.TXT", "C:X.TXT", "A\\B.TXT", "..", ".", ""})
                         a.entries.push_back(sfxw::stored_entry(n, hello, T1));
                     a.entries.push_back(sfxw::stored_entry("SAFE.TXT", hello, T1));
                 },
                 {}, {}, "y",
                 "\n\nERROR: Unsafe file name ../EVIL.TXT ... Skipping\nERROR: Unsafe file name SUB/X.TXT ... Skipping\n"
                 "ERROR: Unsafe file name C:X.TXT ... Skipping\nERROR: Unsafe file name A\\B.TXT ... Skipping\n"
                 "ERROR: Unsafe file name .. ... Skipping\nERROR: Unsafe file name . ... Skipping\n"
                 "ERROR: Unsafe file name  ... Skipping\n" + verified("SAFE.TXT"),
                 "", 2, {{"SAFE.TXT", {hello, T1}}}});

    // A stored entry whose bytes run past the end of the archive's data region into the
    // directory and trailer: the copy ends at the end of the file.
    v.push_back({"StoredEntryCutByEndOfFile",
                 [=](sfxw::archive& a, sfxw::settings&) {
                     sfxw::entry e = sfxw::stored_entry("CUT.TXT", hello, T1);
                     e.original_size = 100000;
                     a.entries.push_back(e);
                 },
                 {}, {}, "y", "\n\n" + extracting("CUT.TXT") + "WARNING: Unexpected EOF, ignoring...\n",
                 corrupted("CUT.TXT", "CRC error"), 43, {{"CUT.TXT", {std::nullopt, T1}}}});
    return v;
}

void PrintTo(const scenario& sc, std::ostream* os) { *os << sc.name; }

class Extraction : public ::testing::TestWithParam<scenario> {};

TEST_P(Extraction, Scenario) {
    const scenario& sc = GetParam();
    kit::scratch_dir dir;
    sfxw::archive a;
    sfxw::settings s = proc::test_settings();
    sc.make(a, s);
    dir.write("test.exe", proc::make_sfx(a, s), true);
    for (const auto& f : sc.existing) dir.write(f.first, f.second);

    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), sc.args, dir.path(), sc.input));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, sc.status);
    bool quiet = !sc.args.empty() && !sc.args[0].empty() && sc.args[0][0] == '!';
    if (!sc.out.empty() || !sc.err.empty() || quiet) {
        EXPECT_EQ(r.out, quiet ? sc.out : s.banner + PROMPT_END + sc.out);
        EXPECT_EQ(r.err, sc.err);
    }

    std::vector<std::string> names = dir.list();
    std::vector<std::string> expected_names = {"test.exe"};
    for (const auto& f : sc.files) expected_names.push_back(f.first);
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(names, expected_names) << "files left in the directory (a temporary file among them?)";
    for (const auto& f : sc.files) {
        if (!dir.exists(f.first)) continue;
        if (f.second.content) {
            EXPECT_TRUE(dir.read(f.first) == *f.second.content) << f.first << " has other bytes";
        }
        if (f.second.mtime >= 0) {
            EXPECT_EQ(dir.mtime(f.first), f.second.mtime) << f.first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Extraction, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& info) { return info.param.name; });

// A large compressed entry shows its progress in the extraction line before "Verified.".
TEST(ExtractionProgress, LargeEntryShowsPercentages) {
    kit::scratch_dir dir;
    sfxw::archive a;
    const bytes big = kit::text_bytes(3000000, 7);
    a.entries.push_back(sfxw::lzw_entry("BIG.TXT", big, T1));
    sfxw::settings s = proc::test_settings();
    dir.write("test.exe", proc::make_sfx(a, s), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y"));
    EXPECT_EQ(r.status, 0);
    std::string tail = r.out.substr(std::min(r.out.size(), (s.banner + PROMPT_END + "\n\n").size()));
    std::regex line("Extracting: BIG\\.TXT       -      (\b\b\b\b[ 0-9]{2}[0-9]%)+\b\b\b\bVerified\\.\n");
    EXPECT_TRUE(std::regex_match(tail, line)) << tail.substr(0, 200);
    EXPECT_TRUE(dir.read("BIG.TXT") == big);
}

// Read-only files are replaced like any other when the new file is verified.
TEST(ExtractionExisting, ReadOnlyFileIsReplacedByVerifiedData) {
    kit::scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("RO.TXT", bytes_of("new\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    dir.write_text("RO.TXT", "old\n");
    ASSERT_EQ(chmod(dir.file("RO.TXT").c_str(), 0444), 0);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {"!"}, dir.path(), ""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read_text("RO.TXT"), "new\n");
    EXPECT_FALSE(has_temp_file(dir.path()));
}

// A directory under an entry's name cannot be replaced: the entry is reported as not
// installed, its data are left in the temporary file, and the directory stays.
TEST(ExtractionExisting, DirectoryUnderTheNameIsReportedAndKept) {
    kit::scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("SUB", bytes_of("data\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    dir.make_dir("SUB");
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y"));
    EXPECT_EQ(r.status, 43);
    std::regex message("ERROR: Can't replace SUB, its data are left in (\\$[0-9]{7}\\.ZAF)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, message)) << r.err;
    EXPECT_EQ(dir.read_text(m[1].str()), "data\n");
    EXPECT_TRUE(dir.exists("SUB"));
}

// Every name the temporary file can get from the clock is a symbolic link to a file outside
// the directory: the program takes the next free name and never writes through a link.
TEST(ExtractionTemporaryFile, PlantedLinksAreNeverFollowed) {
    kit::scratch_dir dir;
    std::string outside = dir.make_dir("outside");
    std::string work = dir.make_dir("work");
    dir.write_text("outside/victim", "precious\n");
    for (unsigned n = 0; n <= 59 * 256 + 99; ++n) {
        char name[16];
        snprintf(name, sizeof name, "$%07u.ZAF", n);
        ASSERT_EQ(symlink((outside + "/victim").c_str(), (work + "/" + name).c_str()), 0);
    }
    sfxw::archive a;
    const bytes text = kit::text_bytes(20000, 3);
    a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", text, T1));
    a.entries.push_back(sfxw::stored_entry("HELLO.TXT", bytes_of("hi\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {"!"}, work, ""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read_text("outside/victim"), "precious\n");
    EXPECT_TRUE(dir.read("work/TEXT.TXT") == text);
    EXPECT_EQ(dir.read_text("work/HELLO.TXT"), "hi\n");
    char first[16];
    snprintf(first, sizeof first, "$%07u.ZAF", 0u);
    char buf[256];
    ssize_t n = readlink((work + "/" + first).c_str(), buf, sizeof buf);
    EXPECT_GT(n, 0) << "the planted link was replaced";
}

// A full disk during an entry: status 25 with its message, no temporary file, and the file
// that was there before untouched.
TEST(ExtractionDiskFull, EndsWithStatus25AndLeavesExistingFile) {
    for (bool compressed : {false, true}) {
        kit::scratch_dir dir;
        sfxw::archive a;
        const bytes big = compressed ? kit::text_bytes(600000, 5) : kit::random_bytes(600000, 5);
        a.entries.push_back(compressed ? sfxw::lzw_entry("BIG.DAT", big, T1) : sfxw::stored_entry("BIG.DAT", big, T1));
        bytes sfx = proc::make_sfx(a, proc::test_settings());
        dir.write("test.exe", sfx, true);
        dir.write_text("BIG.DAT", "keep me\n");
        proc::run_options opt = proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y");
        opt.file_size_limit = 200000;
        proc::run_result r = proc::run(opt);
        EXPECT_EQ(r.status, 25) << compressed;
        // A compressed entry may show some percentages before the disk fills.
        std::string line = proc::test_settings().banner + PROMPT_END + "\n\n" + extracting("BIG.DAT");
        EXPECT_EQ(r.out.substr(0, line.size()), line);
        std::regex progress("(\b\b\b\b[ 0-9]{2}[0-9]%)*");
        EXPECT_TRUE(std::regex_match(r.out.substr(std::min(line.size(), r.out.size())), progress)) << r.out;
        EXPECT_EQ(r.err, "ERROR: Out of disk space on drive C:, giving up.\n");
        EXPECT_EQ(dir.read_text("BIG.DAT"), "keep me\n");
        EXPECT_FALSE(has_temp_file(dir.path()));
    }
}

// Ctrl-C at the overwrite question: status 1, the temporary file deleted, the existing file
// untouched, the terminal's settings restored.
TEST(ExtractionInterrupt, CtrlCAtOverwriteQuestion) {
    kit::scratch_dir dir;
    sfxw::archive a;
    sfxw::entry e = sfxw::stored_entry("HELLO.TXT", bytes_of("new\n"), T1);
    e.crc ^= 1;
    a.entries.push_back(e);
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    dir.write_text("HELLO.TXT", "old\n");
    proc::pty_result p = proc::run_pty(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), ""),
                                       {{"Continue (y,N) ? ", true, "y", 0}, {OVERWRITE_Q, true, "", SIGINT}});
    EXPECT_TRUE(p.steps_done);
    EXPECT_EQ(p.run.status, 1);
    EXPECT_EQ(dir.read_text("HELLO.TXT"), "old\n");
    EXPECT_FALSE(has_temp_file(dir.path()));
    EXPECT_EQ(p.echo_after, p.echo_before);
    EXPECT_EQ(p.icanon_after, p.icanon_before);
}

// SIGINT while a long entry is being written: status 1, no temporary file, no partial file,
// and the existing file of that name untouched.
TEST(ExtractionInterrupt, SigintDuringLongExtraction) {
    kit::scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("ZEROS.DAT", bytes(256u << 20, 0), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    dir.write_text("ZEROS.DAT", "old\n");
    proc::pty_result p = proc::run_pty(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), ""),
                                       {{"Continue (y,N) ? ", true, "y", 0}, {"Extracting: ZEROS.DAT", false, "", SIGINT}});
    EXPECT_TRUE(p.steps_done);
    EXPECT_EQ(p.run.status, 1);
    EXPECT_EQ(dir.read_text("ZEROS.DAT"), "old\n");
    EXPECT_FALSE(has_temp_file(dir.path()));
}

}  // namespace
