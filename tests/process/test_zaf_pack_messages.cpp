// zaf-pack's own messages: a file cut short said to be probably truncated, the system's
// reason when create cannot write, the executable bit that an entry cannot keep, the
// progress line wiped before the result lines on a terminal, and names with control bytes
// shown as text in every message.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/records.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

// The text names CUT.EXE, so the truncation test writes every one of its files under that name. It
// has no line end because some rows put the hint after it first.
const std::string NO_TRAILER = "ERROR: CUT.EXE: not a self-extracting archive (no trailer found)";
const std::string TRUNCATED_HINT =
    "; it holds the extraction program, so it is probably truncated (cut short while it was copied or downloaded)";

// Builds a fresh description on each call, so a test can spoil one copy and keep another whole.
// Both ways of storing are in it: 3000 bytes stored, then 9000 bytes packed with LZW.
sfxw::archive two_files() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("ONE.TXT", zp::text(3000), 1));
    a.entries.push_back(sfxw::lzw_entry("TWO.TXT", zp::text(9000, 2), 2));
    return a;
}

// Each row: a file, and whether the commands call it probably truncated, on the one line
// that says it is no archive.
TEST(ZafPackMessages, FileCutShortIsProbablyTruncated) {
    scratch_dir dir;
    bytes good = proc::make_sfx(two_files(), proc::test_settings());
    // The trailer of this file is there but claims 301 entries, one more than it may count. It is
    // therefore found and refused for its count, with neither the missing trailer message nor the
    // hint.
    sfxw::archive bad_count = two_files();
    bad_count.entry_count = 301;
    struct row {
        std::string label;
        bytes file;
        std::string err;
    };
    // The first three rows lose the end of a good file, and the trailer with it in whole or in
    // part, but keep the stub, which is what earns the hint. The third keeps the stub and the 100
    // bytes after it. Plain text of 5000 bytes has no stub, so its message ends without the hint.
    const std::vector<row> rows = {
        {"LastHundredBytesCut", bytes(good.begin(), good.end() - 100), NO_TRAILER + TRUNCATED_HINT + "\n"},
        {"TrailerHalfCut", bytes(good.begin(), good.end() - ARCHIVE_TRAILER_SIZE / 2),
         NO_TRAILER + TRUNCATED_HINT + "\n"},
        {"CutInsideTheData", bytes(good.begin(), good.begin() + static_cast<long>(proc::stub_image().size()) + 100),
         NO_TRAILER + TRUNCATED_HINT + "\n"},
        {"NoStubAtAll", zp::text(5000), NO_TRAILER + "\n"},
        {"TrailerWithAnImpossibleCount", proc::make_sfx(bad_count, proc::test_settings()),
         "ERROR: CUT.EXE: not a self-extracting archive (its trailer counts 301 entries, where 0 to 300 can be)\n"},
    };
    for (const row& r : rows) {
        dir.write("CUT.EXE", r.file);
        // The three commands must refuse the file alike: status 3, the one line on standard error
        // and nothing on standard output.
        for (const char* command : {"list", "test", "extract"}) {
            proc::run_result x = pack({command, "CUT.EXE"}, dir.path());
            EXPECT_EQ(x.status, 3) << r.label << " " << command;
            EXPECT_EQ(x.err, r.err) << r.label << " " << command;
            EXPECT_EQ(x.out, "") << r.label << " " << command;
        }
    }
    // extract ran without -C, in this very folder, so the listing also shows that it left nothing
    // beside CUT.EXE.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"CUT.EXE"});
}

// A full disk (a file size limit here) at create: the output's own path and the system's
// reason, never a drive letter.
TEST(ZafPackMessages, CreateSaysWhyItCannotWrite) {
    scratch_dir dir;
    dir.write("BIG.TXT", zp::text(300000));
    proc::run_options o;
    o.program = ZAF_PACK_PATH;
    // The stored method keeps the 300000 bytes of BIG.TXT at full length, far past the 1000 bytes
    // left after the stub. With a packing method, whether the limit is reached would depend on how
    // well the text packs.
    o.argv = {"zaf-pack", "create", "OUT.EXE", "BIG.TXT", "--method", "stored"};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    // Room for the stub that create takes by default (the one beside zaf-pack), not the data.
    o.file_size_limit = std::filesystem::file_size(ZAF_SFX_PATH) + 1000;
    proc::run_result x = proc::run(o);
    EXPECT_EQ(x.status, 5);
    // The line gives the output as it was named, then the temporary file in the same folder that
    // the bytes were going to. The words in brackets are the system's text for EFBIG, the error of
    // a write past the file size limit.
    EXPECT_EQ(x.err, "ERROR: OUT.EXE: cannot write ./.OUT.EXE.zaf-pack-0 (File too large)\n");
    EXPECT_FALSE(contains(x.err, "drive"));
    // After the failed write the temporary file must be gone, and no partial OUT.EXE may stand in
    // its place.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.TXT"});
}

// The format keeps no permissions: create warns, once for each entry, when a file's
// executable bit will be lost, and is silent otherwise.
TEST(ZafPackMessages, CreateWarnsWhenTheExecutableBitIsLost) {
    struct row {
        bool executable;
        std::string warning;
    };
    // The flag decides how RUN.SH is written, and the text is all that standard error may then
    // hold. DATA.TXT is not executable in either row, so a warning about it, or a second one about
    // RUN.SH, would break the exact comparison.
    for (const row& r : {row{false, ""},
                         row{true, "WARNING: RUN.SH: is executable; an entry keeps no permissions, so RUN.SH will be "
                                   "extracted without its executable bit\n"}}) {
        scratch_dir dir;
        dir.write("RUN.SH", kit::bytes_of("#!/bin/sh\necho hi\n"), r.executable);
        dir.write("DATA.TXT", zp::text(10));
        proc::run_result made = pack({"create", "OUT.EXE", "RUN.SH", "DATA.TXT"}, dir.path());
        // Losing the bit is worth a warning but is no failure: the status stays 0 in both rows.
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, r.warning);
        dir.make_dir("out");
        EXPECT_EQ(pack({"extract", "OUT.EXE", "-C", "out"}, dir.path()).status, 0);
        EXPECT_FALSE(zp::executable(dir.file("out/RUN.SH"))) << "what the warning says";
    }
}

// On a terminal the progress line is wiped before each result line, so that the two never
// share a line: whatever was drawn since the last line (the percentages move with the bytes
// read, as often as the clock allows), each result line follows a wipe of the last draw's
// width, or a line end when nothing was drawn.
TEST(ZafPackMessages, ProgressLineIsWipedBeforeEachResultLine) {
    scratch_dir dir;
    // This is the 5242880 of the result line wanted below, and with the stored method the packed
    // size is the same number. A change of size here needs the same change there.
    dir.write("BIG.BIN", zp::text(5 * 1024 * 1024));
    dir.write("SMALL.TXT", zp::text(100));
    proc::run_options o;
    o.program = ZAF_PACK_PATH;
    o.argv = {"zaf-pack", "create", "OUT.EXE", "BIG.BIN", "SMALL.TXT", "--method", "stored"};
    o.cwd = dir.path();
    o.timeout_seconds = 120;
    proc::pty_result r = proc::run_pty(o, {});
    ASSERT_EQ(r.run.status, 0) << r.run.out;
    const std::string& out = r.run.out;
    // A search with rfind from position 0 can match only at the very start, so the draw at 0 % has
    // to be the first thing written.
    EXPECT_EQ(out.rfind("\rPacking   0%  (1 of 2) BIG.BIN     ", 0), 0u) << out;
    // One or more draws, each begun by a carriage return, then a wipe: return, spaces, return. A
    // repeated group keeps its last match, so group 2 is the text of the last draw, and group 3 is
    // the run of spaces that wipes it.
    std::regex draws_then_wipe("^(\r(Packing [ 0-9]{2}[0-9]%  \\([12] of 2\\) [A-Z.]+ +))+\r( +)\r$");
    // The first two are whole lines; the summary is matched only up to its entry count, because
    // the text after that is left open.
    for (const std::string& line : {std::string("BIG.BIN          5242880 ->    5242880  stored\n"),
                                    std::string("SMALL.TXT            100 ->        100  stored\n"),
                                    std::string("OUT.EXE: 2 entries, ")}) {
        size_t at = out.find(line);
        ASSERT_NE(at, std::string::npos) << out << "\nwanted: " << line;
        // Finds the end of the line before, so that the text from there up to the result is what
        // was drawn in between. The test for 0 matters: at - 1 would wrap round to the largest
        // size_t, and rfind would then search the whole output.
        size_t line_start = out.rfind('\n', at == 0 ? 0 : at - 1);
        std::string before = out.substr(line_start == std::string::npos ? 0 : line_start + 1,
                                        at - (line_start == std::string::npos ? 0 : line_start + 1));
        if (before.empty()) continue;  // nothing drawn since the line before
        std::smatch m;
        ASSERT_TRUE(std::regex_match(before, m, draws_then_wipe)) << "before \"" << line << "\": " << before;
        // A shorter wipe would leave the tail of the draw on screen behind the result. The opening
        // draw, for one, is at least 35 columns wide with its padding, so its wipe would need as
        // many spaces.
        EXPECT_EQ(m[3].length(), m[2].length()) << "the wipe covers the last draw";
    }
    // The pattern above accepts three digits and would let 100% pass, so it is ruled out
    // separately.
    EXPECT_FALSE(contains(out, "100%")) << "100 % is never shown before the work is done";
}

// ---------------------------------------------------------------------------------------
// Every name in every message, from the command line, from a folder or from a file read,
// goes out with its control bytes and its bytes outside ASCII as \xNN: a name that would
// retitle the terminal window arrives as text.

const std::string HOSTILE = "e\x1b]0;PWN\a";
// Only the escape and the bell change, each into four characters with upper case hex digits, so
// the 9 bytes of the name become 15. The printable part between them stays as it is.
const std::string SHOWN = "e\\x1B]0;PWN\\x07";

// Whether one of the name's own control bytes is in the text.
bool has_raw_name_byte(const std::string& text) { return text.find_first_of("\x1b\a") != std::string::npos; }

// A stored entry with a wrong CRC, then an intact compressed one.
bytes damaged_sfx() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("BAD.TXT", zp::text(500), 5));
    // Flipping bits with a nonzero mask gives a value that differs from the true CRC whatever the
    // data is, so the entry is sure to fail.
    a.entries.back().crc ^= 0x0101;
    a.entries.push_back(sfxw::lzw_entry("GOOD.TXT", zp::text(5000, 2), 6));
    return proc::make_sfx(a, proc::test_settings());
}

// One command line with the hostile name somewhere in it. The setup makes the files it needs in
// the scratch directory and returns the arguments; the expected text may be just a part of the
// message, so some rows stop before its end.
struct hostile_case {
    std::string label;
    std::function<std::vector<std::string>(const scratch_dir&)> setup;  // the arguments after zaf-pack
    int status;
    std::string shown;  // in standard output or error
};

std::vector<hostile_case> hostile_cases() {
    using args = std::vector<std::string>;
    auto good = [](const scratch_dir& d) { d.write("A.TXT", zp::text(100)); };
    // Makes a setup for rows that need nothing but A.TXT and a fixed command line. The inner
    // function captures copies, because it is called when the test runs, long after this function
    // has returned.
    auto fixed = [good](const args& a) {
        return [good, a](const scratch_dir& d) {
            good(d);
            return a;
        };
    };
    // The statuses follow the kind of failure: 1 for arguments that cannot be used or match
    // nothing, 2 for damage or a missing settings block, 3 for a file that cannot be read as an
    // archive, 4 for what create refuses and 5 for a folder that cannot be made.
    return {
        {"CreateMissingFile", fixed({"create", "OUT.EXE", HOSTILE}), 4, "ERROR: " + SHOWN + ": no such file\n"},
        {"CreateNotARegularFile",
         [](const scratch_dir& d) {
             // A plain open of a FIFO for reading waits for a writer, and there is none here, so
             // create has to refuse it by its file type.
             mkfifo(d.file(HOSTILE).c_str(), 0600);
             return args{"create", "OUT.EXE", HOSTILE};
         },
         4, "ERROR: " + SHOWN + ": not a regular file\n"},
        {"CreateEmptyFolder",
         [](const scratch_dir& d) {
             d.make_dir(HOSTILE);
             return args{"create", "OUT.EXE", HOSTILE};
         },
         4, "ERROR: " + SHOWN + ": the folder holds no files to store\n"},
        {"CreateChosenNameNotDos", fixed({"create", "OUT.EXE", "--as", HOSTILE + "=A.TXT"}), 4,
         "ERROR: --as " + SHOWN + "=A.TXT: \"" + SHOWN + "\" is not a plain DOS file name"},
        {"CreateChosenNameForAMissingFile", fixed({"create", "OUT.EXE", "--as", "X.TXT=" + HOSTILE}), 4,
         "ERROR: " + SHOWN + ": no such file\n"},
        {"CreateChosenNameWithoutFile", fixed({"create", "OUT.EXE", "--as", HOSTILE}), 1,
         "ERROR: --as " + SHOWN + ": give NAME=FILE"},
        {"CreateChosenNameForAFolder",
         [](const scratch_dir& d) {
             d.make_dir(HOSTILE);
             // The folder holds a file, so the refusal comes from --as naming a folder and not
             // from the folder being empty.
             d.write(HOSTILE + "/A.TXT", zp::text(10));
             return args{"create", "OUT.EXE", "--as", "X.TXT=" + HOSTILE};
         },
         4, "ERROR: " + SHOWN + ": --as X.TXT names a folder"},
        {"CreateNameTaken",
         [](const scratch_dir& d) {
             d.make_dir("a");
             // The hostile name is the folder of the file given first, so it reaches the message
             // as the holder of the name already taken. The file complained about, a/README.TXT,
             // has a plain path.
             d.make_dir(HOSTILE);
             d.write("a/README.TXT", zp::text(10));
             d.write(HOSTILE + "/readme.txt", zp::text(20));
             return args{"create", "OUT.EXE", HOSTILE + "/readme.txt", "a/README.TXT"};
         },
         4, "ERROR: a/README.TXT: its name \"README.TXT\" is already taken by " + SHOWN + "/readme.txt"},
        {"CreateStoredName", fixed({"create", "OUT.EXE", "A.TXT", "--name", HOSTILE}), 4,
         "ERROR: --name \"" + SHOWN + "\" is not a plain DOS file name"},
        {"CreateStub", fixed({"create", "OUT.EXE", "A.TXT", "--stub", HOSTILE}), 4,
         "ERROR: stub " + SHOWN + ": no such file\n"},
        {"CreateBannerFile", fixed({"create", "OUT.EXE", "A.TXT", "--banner-file", HOSTILE}), 4,
         "ERROR: banner file " + SHOWN + ": cannot be read\n"},
        {"CreateMethod", fixed({"create", "OUT.EXE", "A.TXT", "--method", HOSTILE}), 1, SHOWN},
        {"CreateOutputIsAFolder",
         [good](const scratch_dir& d) {
             // A.TXT is a good input, which leaves the output path as the one thing wrong.
             good(d);
             d.make_dir(HOSTILE);
             return args{"create", HOSTILE, "A.TXT"};
         },
         4, "ERROR: " + SHOWN + ": is a directory\n"},
        {"CreateOutputIsAnInput",
         [](const scratch_dir& d) {
             d.write(HOSTILE, zp::text(10));
             return args{"create", HOSTILE, HOSTILE};
         },
         4, "ERROR: " + SHOWN + ": is also a file to pack (" + SHOWN + "); it would be replaced\n"},
        {"CreateOutputMade", fixed({"create", HOSTILE, "A.TXT"}), 0, "\n" + SHOWN + ": 1 entry, "},
        {"UnknownCommand", fixed({HOSTILE}), 1, "ERROR: unknown command \"" + SHOWN + "\""},
        {"UnexpectedArgument", fixed({"list", "A.TXT", HOSTILE}), 1, SHOWN},
        {"ListMissingFile", fixed({"list", HOSTILE}), 3, "ERROR: " + SHOWN + ": no such file\n"},
        {"ListFolder",
         [](const scratch_dir& d) {
             d.make_dir(HOSTILE);
             return args{"list", HOSTILE};
         },
         3, "ERROR: " + SHOWN + ": not a regular file\n"},
        {"ListNoArchive",
         [](const scratch_dir& d) {
             d.write(HOSTILE, zp::text(5000));
             return args{"list", HOSTILE};
         },
         3, "ERROR: " + SHOWN + ": not a self-extracting archive (no trailer found)\n"},
        {"ListCutShort",
         [](const scratch_dir& d) {
             bytes whole = damaged_sfx();
             // Cutting 100 bytes takes the trailer away but leaves the stub, so this message goes
             // on to the hint, unlike the row for plain text.
             d.write(HOSTILE, bytes(whole.begin(), whole.end() - 100));
             return args{"list", HOSTILE};
         },
         3, "ERROR: " + SHOWN + ": not a self-extracting archive (no trailer found); it holds the extraction program"},
        {"ListArchive",
         [](const scratch_dir& d) {
             // The status is 0 although BAD.TXT has a wrong CRC: list shows the records and does
             // not check the data against them.
             d.write(HOSTILE, damaged_sfx());
             return args{"list", HOSTILE};
         },
         0, "Archive: " + SHOWN + "\n"},
        {"ListWithoutSettingsBlock",
         [](const scratch_dir& d) {
             sfxw::archive a;
             // A stub of 3000 equal letters holds no settings block. The file comes from
             // sfxw::build directly, since proc::make_sfx takes settings to put in.
             a.stub = kit::bytes_of(std::string(3000, 'M'));
             a.entries.push_back(sfxw::stored_entry("A.TXT", zp::text(50), 5));
             d.write(HOSTILE, sfxw::build(a));
             return args{"list", HOSTILE};
         },
         2, "WARNING: " + SHOWN + " has no single settings block"},
        {"TestDamaged",
         [](const scratch_dir& d) {
             d.write(HOSTILE, damaged_sfx());
             return args{"test", HOSTILE};
         },
         2, "ERROR: 1 of 2 entries of " + SHOWN + " failed the test\n"},
        {"ExtractDamaged",
         [](const scratch_dir& d) {
             d.write(HOSTILE, damaged_sfx());
             d.make_dir("into");
             return args{"extract", HOSTILE, "-C", "into"};
         },
         2, "ERROR: " + SHOWN + ": not every entry was extracted intact\n"},
        {"ExtractDamagedToStandardOutput",
         [](const scratch_dir& d) {
             // The entries' own bytes go to standard output here, and the test searches that
             // output for an escape or a bell. The contents packed by damaged_sfx must therefore
             // hold neither.
             d.write(HOSTILE, damaged_sfx());
             return args{"extract", HOSTILE, "-O"};
         },
         2, "ERROR: " + SHOWN + ": not every entry was written intact\n"},
        {"ExtractNoMatch",
         [](const scratch_dir& d) {
             d.write(HOSTILE, damaged_sfx());
             return args{"extract", HOSTILE, "NOPE.TXT"};
         },
         1, "ERROR: " + SHOWN + ": no entry matches \"NOPE.TXT\"\n"},
        {"ExtractIntoAFolderThatCannotBeMade",
         [](const scratch_dir& d) {
             d.write("X.EXE", damaged_sfx());
             // A regular file stands where a parent folder is needed, so making the folder inside
             // it fails with ENOTDIR, whose text is the reason in brackets.
             d.write(HOSTILE, zp::text(10));
             return args{"extract", "X.EXE", "-C", HOSTILE + "/inner"};
         },
         5, "ERROR: " + SHOWN + "/inner: the folder cannot be made (Not a directory)\n"},
        {"ExtractIntoFolder",
         [](const scratch_dir& d) {
             d.write("X.EXE", damaged_sfx());
             d.make_dir(HOSTILE);
             // Choosing GOOD.TXT alone passes over the damaged entry, hence status 0 and a count
             // of 1 entry.
             return args{"extract", "X.EXE", "-C", HOSTILE, "-v", "GOOD.TXT"};
         },
         0, "Extracting 1 entry into " + SHOWN + "\n"},
    };
}

// GoogleTest finds this overload by the argument's type and prints the label for a failed case,
// instead of a dump of the object's bytes.
void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.label; }

class HostileName : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileName, IsShownAsTextInTheMessage) {
    if (proc::wine::pack_is_windows()) GTEST_SKIP() << "a Windows file name holds no control byte";
    const hostile_case& c = GetParam();
    scratch_dir dir;
    // The setup must run before the command, as it makes the files that the arguments name.
    std::vector<std::string> args = c.setup(dir);
    proc::run_result r = pack(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The two streams are joined because the text is on standard output in some rows, such as the
    // archive heading of list, and on standard error in others.
    EXPECT_TRUE(contains(r.out + r.err, c.shown)) << r.out << r.err << "\nwanted: " << c.shown;
    EXPECT_FALSE(has_raw_name_byte(r.out)) << r.out;
    EXPECT_FALSE(has_raw_name_byte(r.err)) << r.err;
}

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, HostileName, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
