// zaf-pack extract with its options: entries chosen by name or pattern, files already there
// kept or replaced, entries written to standard output, quiet and verbose runs, and a folder
// that takes no file.
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

// The order is part of the tests: it is the order of the entries in the archive, and so of their
// bytes with -O and of their lines in a run's messages, while folder listings are compared sorted.
// A name added here also changes what patterns such as "*.TXT" or "*" have to give.
const std::vector<std::string> ENTRY_NAMES = {"README.TXT", "NOTES.TXT", "DATA.BIN", "SETUP.EXE"};

// The same name gives the same bytes on every call, so the tests call this again for the wanted
// contents rather than keep a copy. README.TXT gets 300 + 10 * 50 = 800 bytes, DATA.BIN 700.
// NOTES.TXT and SETUP.EXE both get 750 and differ only by the seed taken from their first letter,
// so an added name needs a first letter of its own.
bytes contents_of(const std::string& name) { return zp::text(300 + name.size() * 50, static_cast<unsigned>(name[0])); }

// FOUR.EXE in the scratch directory, holding ENTRY_NAMES.
void make_four(const scratch_dir& dir) {
    sfxw::archive a;
    for (const std::string& n : ENTRY_NAMES) a.entries.push_back(sfxw::lzw_entry(n, contents_of(n), 1000000000));
    dir.write("FOUR.EXE", proc::make_sfx(a, proc::test_settings()), true);
}

// ---------------------------------------------------------------------------------------
// Choosing entries.

struct selection_case {
    // Also the last part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    std::string label;
    std::vector<std::string> select;
    int status;
    std::vector<std::string> extracted;  // sorted
    // Empty means that standard error must be empty too; otherwise it is a part that has to occur
    // there.
    std::string err;                     // in standard error
};

std::vector<selection_case> selection_cases() {
    // A pattern has to cover the whole name, in either case: in "S*P.E*" the stars take "ETU" and
    // "XE" of SETUP.EXE, while "NOTES" does not reach NOTES.TXT. An entry matched twice is
    // extracted once. One argument without a match stops the whole run, so "*.TXT" with "*.DOC"
    // extracts nothing, although the first alone would give two files.
    return {
        {"OneName", {"NOTES.TXT"}, 0, {"NOTES.TXT"}, ""},
        {"NameInOtherCase", {"notes.txt"}, 0, {"NOTES.TXT"}, ""},
        {"StarPattern", {"*.TXT"}, 0, {"NOTES.TXT", "README.TXT"}, ""},
        {"QuestionMarkPattern", {"?ATA.*"}, 0, {"DATA.BIN"}, ""},
        {"StarInTheMiddle", {"S*P.E*"}, 0, {"SETUP.EXE"}, ""},
        {"NameAndPattern", {"DATA.BIN", "r*"}, 0, {"DATA.BIN", "README.TXT"}, ""},
        {"OverlappingPatterns", {"*.TXT", "N*"}, 0, {"NOTES.TXT", "README.TXT"}, ""},
        {"Everything", {"*"}, 0, {"DATA.BIN", "NOTES.TXT", "README.TXT", "SETUP.EXE"}, ""},
        {"NoMatch", {"NOPE.TXT"}, 1, {}, "ERROR: FOUR.EXE: no entry matches \"NOPE.TXT\"\n"},
        {"OneOfTwoMatchesNothing", {"*.TXT", "*.DOC"}, 1, {}, "ERROR: FOUR.EXE: no entry matches \"*.DOC\"\n"},
        {"PartOfANameIsNoMatch", {"NOTES"}, 1, {}, "no entry matches \"NOTES\""},
    };
}

// GoogleTest finds this through the parameter's type, so it has to stay in the same namespace as
// selection_case; without it a failure would show the raw bytes of the struct.
void PrintTo(const selection_case& c, std::ostream* os) { *os << c.label; }

class Selection : public ::testing::TestWithParam<selection_case> {};

// Runs one row against a fresh archive and an empty folder, so whatever is in the folder
// afterwards came from this run.
TEST_P(Selection, ExtractsExactlyTheChosenEntries) {
    const selection_case& c = GetParam();
    scratch_dir dir;
    make_four(dir);
    dir.make_dir("into");
    std::vector<std::string> args = {"extract", "FOUR.EXE", "-C", "into"};
    // The names and patterns go in as they are: no shell stands between, so "*" is not expanded to
    // the files of the directory.
    args.insert(args.end(), c.select.begin(), c.select.end());
    proc::run_result x = pack(args, dir.path());
    EXPECT_EQ(x.status, c.status) << x.out << x.err;
    // The whole listing is compared, so an entry extracted without being chosen fails the row as
    // much as one left out. For the rows with status 1 the folder must still be empty.
    EXPECT_EQ(kit::list_dir(dir.file("into")), c.extracted);
    for (const std::string& n : c.extracted) {
        EXPECT_EQ(dir.read("into/" + n), contents_of(n)) << n;
        EXPECT_TRUE(contains(x.out, zp::extract_line(n, zp::VERIFIED))) << x.out;
    }
    if (c.err.empty()) {
        EXPECT_EQ(x.err, "");
    } else {
        EXPECT_TRUE(contains(x.err, c.err)) << x.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Extract, Selection, ::testing::ValuesIn(selection_cases()),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// A file already there: replaced by verified data by default (--replace names it), never
// with --keep, which says so for each entry it leaves alone.

TEST(ZafPackExtractOptions, KeepNeverReplacesAndSaysSoPerEntry) {
    struct row {
        std::vector<std::string> flags;
        bool replaced;
    };
    // The first row has no flag and shows the default, which must act just as --replace does; -k
    // and --keep must act alike as well.
    for (const row& r : {row{{}, true}, row{{"--replace"}, true}, row{{"-k"}, false}, row{{"--keep"}, false}}) {
        scratch_dir dir;
        make_four(dir);
        dir.make_dir("into");
        // Two of the four names are taken before the run, with contents unlike the entries', so
        // that a replaced file can be told from a kept one. README.TXT and SETUP.EXE are free and
        // must be extracted under each flag.
        dir.write_text("into/NOTES.TXT", "mine");
        dir.write_text("into/DATA.BIN", "also mine");
        std::vector<std::string> args = {"extract", "FOUR.EXE", "-C", "into"};
        args.insert(args.end(), r.flags.begin(), r.flags.end());
        proc::run_result x = pack(args, dir.path());
        // Names the row in failure messages; the default row has no flag to show, and flags[0] of
        // an empty vector must not be read.
        std::string how = r.flags.empty() ? "(default)" : r.flags[0];
        // Keeping a file is no failure: the status is 0 and standard error is empty with --keep
        // too.
        EXPECT_EQ(x.status, 0) << how << "\n" << x.out << x.err;
        EXPECT_EQ(x.err, "") << how;
        EXPECT_EQ(kit::list_dir(dir.file("into")), (std::vector<std::string>{"DATA.BIN", "NOTES.TXT", "README.TXT",
                                                                               "SETUP.EXE"}))
            << how;
        EXPECT_EQ(dir.read("into/README.TXT"), contents_of("README.TXT")) << how;
        if (r.replaced) {
            EXPECT_EQ(dir.read("into/NOTES.TXT"), contents_of("NOTES.TXT")) << how;
            EXPECT_EQ(dir.read("into/DATA.BIN"), contents_of("DATA.BIN")) << how;
            EXPECT_FALSE(contains(x.out, "Keeping:")) << how;
        } else {
            EXPECT_EQ(dir.read_text("into/NOTES.TXT"), "mine") << how;
            EXPECT_EQ(dir.read_text("into/DATA.BIN"), "also mine") << how;
            // The name is padded to 12 columns and two spaces follow, the same line that later
            // tests write out in full as "NOTES.TXT" and five spaces.
            for (const char* kept : {"NOTES.TXT", "DATA.BIN"})
                EXPECT_TRUE(contains(x.out, "Keeping:    " + fixture::padded(kept) +
                                                "  a file of this name is there and is not replaced (--keep)\n"))
                    << how << "\n" << x.out;
            EXPECT_FALSE(contains(x.out, "Extracting: NOTES.TXT")) << x.out;
        }
    }
}

TEST(ZafPackExtractOptions, ContradictoryOptionsAreUsageErrors) {
    scratch_dir dir;
    make_four(dir);
    // Each set holds exactly two options, as the failure message below reads flags[0] and
    // flags[1]. The first set spells out its type because the loop deduces the element type from
    // it; the bare braces after it then convert.
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{"-k", "--force"}, {"--keep", "--replace"}, {"--force", "--replace"}, {"-q", "-v"},
          {"-O", "-k"}}) {
        std::vector<std::string> args = {"extract", "FOUR.EXE"};
        args.insert(args.end(), flags.begin(), flags.end());
        proc::run_result x = pack(args, dir.path());
        EXPECT_EQ(x.status, 1) << flags[0] << " " << flags[1] << "\n" << x.err;
        EXPECT_TRUE(contains(x.err, "excludes")) << x.err;
    }
    // The command line is refused before any entry is handled, so the archive is still alone in
    // the directory the command ran in.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"FOUR.EXE"});
}

// ---------------------------------------------------------------------------------------
// Entries to standard output, like unzip -p and tar -O: their bytes only, nothing written.

TEST(ZafPackExtractOptions, ToStdoutWritesTheChosenEntriesBytesOnly) {
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> entries;  // whose bytes make standard output, in order
    };
    // The wanted order is the archive's, not the alphabet's: "*.TXT" gives README.TXT and then
    // NOTES.TXT, 800 + 750 = 1550 bytes. Without a name all four entries come out, 3000 bytes.
    const std::vector<row> rows = {
        {{"-O", "NOTES.TXT"}, {"NOTES.TXT"}},
        {{"--to-stdout", "*.TXT"}, {"README.TXT", "NOTES.TXT"}},
        {{"-O"}, ENTRY_NAMES},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        make_four(dir);
        std::vector<std::string> args = {"extract", "FOUR.EXE"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        proc::run_result x = pack(args, dir.path());
        EXPECT_EQ(x.status, 0) << r.args[0] << "\n" << x.err;
        EXPECT_EQ(x.err, "");
        bytes want;
        // The entries follow one another with nothing between them, no name, newline or other
        // separator, so plain concatenation is the whole of the output.
        for (const std::string& n : r.entries) {
            bytes b = contents_of(n);
            want.insert(want.end(), b.begin(), b.end());
        }
        EXPECT_EQ(kit::bytes_of(x.out), want) << r.args[0];
        EXPECT_EQ(dir.list(), std::vector<std::string>{"FOUR.EXE"}) << "no file written";
    }
}

// A stored entry whose CRC is wrong, then a compressed one that is intact.
sfxw::archive bad_and_good() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("BAD.TXT", zp::text(500), 5));
    // Flipping two bits makes the stored CRC differ from the right one whatever its value is. The
    // data itself is untouched, so the tests can still say exactly which bytes the entry decodes
    // to.
    a.entries.back().crc ^= 0x0101;
    // Placed after the damaged entry, so that a run which gave up at the first failure would be
    // noticed by the absence of this one.
    a.entries.push_back(sfxw::lzw_entry("GOOD.TXT", zp::text(5000, 2), 6));
    return a;
}

TEST(ZafPackExtractOptions, ToStdoutReportsDamageAndAFullOutput) {
    scratch_dir dir;
    sfxw::archive a = bad_and_good();
    dir.write("D.EXE", proc::make_sfx(a, proc::test_settings()), true);

    // Standard output carries data here, so the line that -v adds for GOOD.TXT goes to standard
    // error, among the errors and in entry order.
    proc::run_result x = pack({"extract", "D.EXE", "-O", "-v"}, dir.path());
    EXPECT_EQ(x.status, 2) << x.err;
    EXPECT_EQ(x.err,
              "ERROR: BAD.TXT: corrupted (CRC-16 mismatch); its bytes went to standard output as they were decoded\n"
              "GOOD.TXT: 5000 bytes to standard output, verified\n"
              "ERROR: D.EXE: not every entry was written intact\n");
    // The CRC can only be judged once an entry is decoded, and by then its bytes are out. Both
    // entries are therefore expected, 500 + 5000 bytes, and the status of 2 is what tells a caller
    // that some are bad.
    bytes want = zp::text(500);
    bytes good = zp::text(5000, 2);
    want.insert(want.end(), good.begin(), good.end());
    EXPECT_EQ(kit::bytes_of(x.out), want);

    // Standard output on a full device: the entry is named with the system's reason.
    proc::run_options o;
    o.program = "/bin/sh";
    // The argument after the script becomes $0, here the path of zaf-pack. With exec the tool
    // takes the shell's place, so the status is its own. On /dev/full each write fails for lack of
    // space. Only the intact entry is chosen, so that status 5 comes from the output alone and not
    // from the CRC.
    o.argv = {"sh", "-c", std::string("exec \"$0\" extract D.EXE -O GOOD.TXT > /dev/full"), ZAF_PACK_PATH};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    proc::run_result full = proc::run(o);
    EXPECT_EQ(full.status, 5) << full.err;
    EXPECT_EQ(full.err, "ERROR: GOOD.TXT: standard output cannot take its bytes (No space left on device), giving up\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"D.EXE"});
}

// Runs zaf-pack from a shell in dir with its standard output closed at start (">&-").
proc::run_result pack_with_stdout_closed(const std::vector<std::string>& args, const std::string& dir) {
    proc::run_options o;
    o.program = "/bin/sh";
    // "$@" in quotes passes each argument on unchanged; unquoted, the shell would expand a pattern
    // such as *.TXT itself.
    o.argv = {"sh", "-c", "exec \"$0\" \"$@\" >&-", ZAF_PACK_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir;
    o.input = proc::stdin_kind::DEV_NULL;
    return proc::run(o);
}

// Standard output closed when zaf-pack starts: where it carries the entries' bytes (-O) that
// is an error, for they would go nowhere; where it carries only messages, the run goes on
// without them, as the extraction program's own does.
TEST(ZafPackExtractOptions, ClosedStandardOutputIsAnErrorOnlyWhereItCarriesData) {
    const std::string refusal = "ERROR: standard output is closed; -O would write the entries' bytes nowhere\n";
    struct row {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::vector<std::string> extracted;  // into "into", sorted
    };
    // The first three rows need standard output for data and must fail, -q not hiding the error.
    // The last three use it only for messages and must end with 0 and say nothing on standard
    // error.
    const std::vector<row> rows = {
        {{"extract", "FOUR.EXE", "-O"}, 5, refusal, {}},
        {{"extract", "FOUR.EXE", "--to-stdout", "NOTES.TXT"}, 5, refusal, {}},
        {{"extract", "FOUR.EXE", "-O", "-q", "*.TXT"}, 5, refusal, {}},
        {{"extract", "FOUR.EXE", "-C", "into", "*.TXT"}, 0, "", {"NOTES.TXT", "README.TXT"}},
        {{"list", "FOUR.EXE"}, 0, "", {}},
        {{"test", "FOUR.EXE"}, 0, "", {}},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        make_four(dir);
        // Made for each row, also those that never name it, so that the checks below can list it
        // and find it empty.
        dir.make_dir("into");
        proc::run_result x = pack_with_stdout_closed(r.args, dir.path());
        EXPECT_EQ(x.status, r.status) << r.args[0] << " " << r.args.back() << "\n" << x.err;
        EXPECT_EQ(x.err, r.err) << r.args.back();
        EXPECT_EQ(kit::list_dir(dir.file("into")), r.extracted) << r.args.back();
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"FOUR.EXE", "into"})) << r.args.back();
    }
}

// ---------------------------------------------------------------------------------------
// Quiet and verbose.

TEST(ZafPackExtractOptions, QuietShowsOnlyProblemsAndVerboseCounts) {
    scratch_dir dir;
    sfxw::archive a = bad_and_good();
    // A name that leads out of the target folder; it must be skipped, and it counts as a failure
    // although its data is intact.
    a.entries.push_back(sfxw::stored_entry("../EVIL", zp::text(5), 6));
    dir.write("D.EXE", proc::make_sfx(a, proc::test_settings()), true);
    sfxw::archive ok;
    // Reuses the intact GOOD.TXT, so a run without problems can be compared with one over the
    // damaged archive.
    ok.entries.push_back(a.entries[1]);
    dir.write("OK.EXE", proc::make_sfx(ok, proc::test_settings()), true);

    // Each run gets a folder of its own: the wording for BAD.TXT depends on no file of its name
    // being there, which a second run into the same folder would change.
    dir.make_dir("q");
    proc::run_result quiet_ok = pack({"extract", "OK.EXE", "-C", "q", "-q"}, dir.path());
    EXPECT_EQ(quiet_ok.status, 0) << quiet_ok.err;
    EXPECT_EQ(quiet_ok.out, "");
    EXPECT_EQ(quiet_ok.err, "");
    EXPECT_EQ(dir.read("q/GOOD.TXT"), zp::text(5000, 2));

    // Quiet, each entry that failed is an error of its own, its outcome in the words of its line.
    dir.make_dir("qd");
    proc::run_result quiet = pack({"extract", "D.EXE", "-C", "qd", "--quiet"}, dir.path());
    EXPECT_EQ(quiet.status, 2);
    EXPECT_EQ(quiet.out, "");
    // GOOD.TXT is extracted in this run as well, but being no problem it is not mentioned.
    EXPECT_EQ(quiet.err, "ERROR: BAD.TXT: " + zp::CRC_MISMATCH +
                             "; written all the same, as no file of its name was there\n"
                             "ERROR: ../EVIL: " + zp::UNSAFE + "\n"
                             "ERROR: D.EXE: not every entry was extracted intact\n");

    dir.make_dir("v");
    dir.write_text("v/GOOD.TXT", "mine");
    proc::run_result verbose = pack({"extract", "D.EXE", "-C", "v", "-v", "-k"}, dir.path());
    EXPECT_EQ(verbose.status, 2);
    // The opening count leaves out the kept GOOD.TXT, so it says 2 of the 3 entries. The closing
    // counts cover all three: 0 + 1 + 2 + 0. BAD.TXT is among the failed although its file was
    // written.
    EXPECT_EQ(verbose.out, "Extracting 2 entries into v\n" +
                               zp::extract_line("BAD.TXT", zp::CRC_MISMATCH +
                                                               "; written all the same, as no file of its name was "
                                                               "there") +
                               "Keeping:    GOOD.TXT      a file of this name is there and is not replaced (--keep)\n" +
                               zp::extract_line("../EVIL", zp::UNSAFE) +
                               "0 extracted, 1 kept, 2 failed or skipped, 0 passed over\n");
    EXPECT_EQ(dir.read_text("v/GOOD.TXT"), "mine");

    // Without -q or -v, one line per entry.
    dir.make_dir("n");
    // Neither the opening line nor the closing counts appear here; those belong to -v.
    proc::run_result normal = pack({"extract", "OK.EXE", "-C", "n"}, dir.path());
    EXPECT_EQ(normal.status, 0);
    EXPECT_EQ(normal.out, zp::extract_line("GOOD.TXT", zp::VERIFIED));
}

// Standard output and standard error on one pipe: each line comes out in the order it is
// said, the entries' lines in directory order before the closing ones.
TEST(ZafPackExtractOptions, KeptFilesAreSaidBeforeTheClosingLinesOnOnePipe) {
    const std::string keeping =
        "Keeping:    NOTES.TXT     a file of this name is there and is not replaced (--keep)\n";
    const std::string refused = "Skipping:   SETUP.EXE     a directory is there under its name, skipped\n";
    const std::string closing = "ERROR: FOUR.EXE: not every entry was extracted intact\n";
    struct row {
        std::vector<std::string> flags;
        std::string output;  // standard output and error as one
    };
    // SETUP.EXE meets a directory, which -k does not turn into a kept file: it counts as failed
    // and makes the status 2. With neither entry left to write, the opening line says 0. The
    // closing counts cover only the two entries chosen, 0 + 1 + 1 + 0, not all four in the
    // archive.
    const std::vector<row> rows = {
        {{"-k"}, keeping + refused + closing},
        {{"-k", "-v"},
         "Extracting 0 entries into into\n" + keeping + refused +
             "0 extracted, 1 kept, 1 failed or skipped, 0 passed over\n" + closing},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        make_four(dir);
        dir.make_dir("into");
        dir.write_text("into/NOTES.TXT", "mine");
        dir.make_dir("into/SETUP.EXE");
        proc::run_options o;
        o.program = "/bin/sh";
        // 2>&1 joins both streams before the tool starts, so x.out holds the lines in the order
        // they were written. Two separate pipes would lose that order. Output held back in a
        // buffer would show here, as the closing error would then come before the entries' lines.
        o.argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", ZAF_PACK_PATH, "extract", "FOUR.EXE", "-C", "into",
                  "NOTES.TXT", "SETUP.EXE"};
        o.argv.insert(o.argv.end(), r.flags.begin(), r.flags.end());
        o.cwd = dir.path();
        o.input = proc::stdin_kind::DEV_NULL;
        proc::run_result x = proc::run(o);
        EXPECT_EQ(x.status, 2) << r.flags.back();
        EXPECT_EQ(x.out, r.output) << r.flags.back();
        EXPECT_EQ(dir.read_text("into/NOTES.TXT"), "mine");
    }
}

// ---------------------------------------------------------------------------------------
// A folder that takes no new file: each entry is named with the system's reason, on a line
// of its own, and nothing is tried.

TEST(ZafPackExtractOptions, UnwritableFolderNamesEachEntryAndTheReason) {
    // The system's own folder of kernel objects takes no new file, whoever asks.
    struct stat st;
    // Permission bits on a scratch folder would not stop a run as root, while /sys refuses new
    // files to root too. Where there is no such folder the test has nothing to try and is skipped.
    if (stat("/sys", &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /sys here";
    scratch_dir dir;
    make_four(dir);
    proc::run_result x = pack({"extract", "FOUR.EXE", "-C", "/sys", "*.TXT"}, dir.path());
    EXPECT_EQ(x.status, 5) << x.out << x.err;
    EXPECT_EQ(x.out, "");
    // The status is 5, as for an output that cannot be written, and not the 2 of damaged entries.
    // The lines follow the order of the archive, README.TXT first, and the closing one says that
    // nothing at all was extracted.
    EXPECT_EQ(x.err,
              "ERROR: README.TXT: no file can be made in /sys (Permission denied), skipped\n"
              "ERROR: NOTES.TXT: no file can be made in /sys (Permission denied), skipped\n"
              "ERROR: FOUR.EXE: no entry was extracted\n");
}

}  // namespace
