// zaf-pack create and the names of its entries: file names mapped to unique DOS names and
// shown, names chosen with --as, a folder's files, and the inputs it refuses with a message
// that says why.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"

namespace {

using kit::scratch_dir;
using zp::contains;
using zp::pack;

// Writes a file, making its parent directories first; its contents say its path.
void put(const scratch_dir& dir, const std::string& path) {
    // The last slash ends the folder part. A path without one goes straight into the scratch
    // directory, with no folder to make.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) dir.make_dir(path.substr(0, slash));
    // Both the size and the seed come from the length of the path: in/A.TXT has 8 characters and
    // so gets 108 bytes made with seed 8.
    dir.write(path, zp::text(100 + path.size(), static_cast<unsigned>(path.size())));
}

// One successful create: the files to make, the arguments that pack them, and the entries that
// must come out. The entries are compared in order, so a row must list them as the directory does,
// not sorted by name.
struct naming_case {
    std::string label;
    std::vector<std::string> files;  // created under the scratch directory
    std::vector<std::string> args;   // after "create OUT.EXE"
    // Per entry, in directory order: its name and the file it holds.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> shown;  // lines create prints, in part
    bool device_files = false;       // files named like devices, which Windows cannot hold
};

// The rows show how a name is mapped: spaces go, letters turn to upper case, other unfit
// characters become underscores, the last dot starts the extension, and the parts are cut to 8 and
// 3. A number must fit in the 8 as well, so LONGNAME gives up two letters for LONGNA~1. CLOCK$~1
// fills the 8 exactly. The two bytes of a UTF-8 accented letter become two underscores. A name
// that is already plain DOS, such as readme.txt, keeps even its case.
std::vector<naming_case> naming_cases() {
    // Entries follow the command line, and a folder's files stand at the folder's place, sorted by
    // their original names with upper case before lower: .nul, Com2.Log, aux.h. Devices are looked
    // for after the mapping too, since .nul turns into NUL only then and so needs its number.
    // Packing A.TXT a second time is allowed when --as gives the copy a name of its own, as D.TXT
    // shows.
    return {
        {"LongNameCut", {"in/verylongname.text"}, {"in/verylongname.text"},
         {{"VERYLONG.TEX", "in/verylongname.text"}},
         {"VERYLONG.TEX", "  from in/verylongname.text\n"}},
        {"SpacesDroppedAndUpperCase", {"in/my file.txt"}, {"in/my file.txt"}, {{"MYFILE.TXT", "in/my file.txt"}},
         {"  from in/my file.txt\n"}},
        {"ClashesNumbered", {"longname1.txt", "longname2.txt", "longname3.txt"},
         {"longname1.txt", "longname2.txt", "longname3.txt"},
         {{"LONGNAME.TXT", "longname1.txt"}, {"LONGNA~1.TXT", "longname2.txt"}, {"LONGNA~2.TXT", "longname3.txt"}},
         {"LONGNA~1.TXT", "  from longname2.txt\n"}},
        // A plain name given later keeps its name: the mapped one steps aside.
        {"PlainNameGivenLaterKeepsIt", {"verylongname.txt", "in/VERYLONG.TXT"}, {"verylongname.txt", "in/VERYLONG.TXT"},
         {{"VERYLO~1.TXT", "verylongname.txt"}, {"VERYLONG.TXT", "in/VERYLONG.TXT"}},
         {}},
        {"OddCharacters", {".profile", "a.b.c", "a+b.txt", "\xC3\xA9t\xC3\xA9.txt", "NAME."},
         {".profile", "a.b.c", "a+b.txt", "\xC3\xA9t\xC3\xA9.txt", "NAME."},
         {{"PROFILE", ".profile"}, {"A_B.C", "a.b.c"}, {"A_B.TXT", "a+b.txt"}, {"__T__.TXT", "\xC3\xA9t\xC3\xA9.txt"},
          {"NAME", "NAME."}},
         {"  from \\xC3\\xA9t\\xC3\\xA9.txt\n"}},
        {"PlainLowerCaseNameKept", {"readme.txt"}, {"readme.txt"}, {{"readme.txt", "readme.txt"}}, {}},
        // Names that DOS and Windows take for devices, whatever their case and extension: no
        // stub could write them, so they are mapped as names that are no DOS names are.
        {"DeviceNamesMapped", {"con.txt", "AUX", "NUL.C", "COM1", "LPT1.TXT", "CLOCK$", "CONIN$", "prn"},
         {"con.txt", "AUX", "NUL.C", "COM1", "LPT1.TXT", "CLOCK$", "CONIN$", "prn"},
         {{"CON~1.TXT", "con.txt"}, {"AUX~1", "AUX"}, {"NUL~1.C", "NUL.C"}, {"COM1~1", "COM1"},
          {"LPT1~1.TXT", "LPT1.TXT"}, {"CLOCK$~1", "CLOCK$"}, {"CONIN$~1", "CONIN$"}, {"PRN~1", "prn"}},
         {"  from con.txt\n", "  from AUX\n", "  from NUL.C\n",
          "  from COM1\n", "  from LPT1.TXT\n", "  from CLOCK$\n", "  from CONIN$\n", "  from prn\n"},
         true},
        // A device name in a folder, and a mapped name that would have been a device name.
        {"DeviceNamesInAFolder", {"in/aux.h", "in/.nul", "in/Com2.Log"}, {"in"},
         {{"NUL~1", "in/.nul"}, {"COM2~1.LOG", "in/Com2.Log"}, {"AUX~1.H", "in/aux.h"}},
         {"  from in/aux.h\n", "  from in/.nul\n"},
         true},
        {"ChosenNamesInCommandLineOrder", {"A.TXT", "data/x.dat", "C.TXT"},
         {"A.TXT", "--as", "B.TXT=data/x.dat", "C.TXT", "--as=D.TXT=A.TXT"},
         {{"A.TXT", "A.TXT"}, {"B.TXT", "data/x.dat"}, {"C.TXT", "C.TXT"}, {"D.TXT", "A.TXT"}},
         {}},
        {"ChosenNameFreesTheFileName", {"notes-about-the-release.md"}, {"--as", "NOTES.TXT=notes-about-the-release.md"},
         {{"NOTES.TXT", "notes-about-the-release.md"}},
         {}},
        {"FolderAddsItsFilesByName", {"in/b.txt", "in/A.TXT", "in/long name.dat"}, {"in"},
         {{"A.TXT", "in/A.TXT"}, {"b.txt", "in/b.txt"}, {"LONGNAME.DAT", "in/long name.dat"}},
         {"LONGNAME.DAT", "  from in/long name.dat\n"}},
        {"FolderAndMoreFiles", {"in/ONE.TXT", "TWO.TXT"}, {"TWO.TXT", "in/"},
         {{"TWO.TXT", "TWO.TXT"}, {"ONE.TXT", "in/ONE.TXT"}},
         {}},
    };
}

// Makes GoogleTest print the row's label when a case fails, not the bytes of the structure.
void PrintTo(const naming_case& c, std::ostream* os) { *os << c.label; }

class Naming : public ::testing::TestWithParam<naming_case> {};

TEST_P(Naming, EntriesGetTheirNamesAndGiveBackTheirFiles) {
    const naming_case& c = GetParam();
    if (c.device_files && proc::wine::pack_is_windows()) GTEST_SKIP() << "Windows holds no file named like a device";
    scratch_dir dir;
    for (const std::string& f : c.files) put(dir, f);
    std::vector<std::string> args = {"create", "OUT.EXE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc::run_result made = pack(args, dir.path());
    // Everything below reads or runs OUT.EXE, so the test stops here if it was not made.
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // A changed name is told on standard output among the result lines; it is no warning, so
    // standard error stays empty.
    EXPECT_EQ(made.err, "");
    for (const std::string& s : c.shown) EXPECT_TRUE(contains(made.out, s)) << made.out << "\nwanted: " << s;

    std::vector<std::string> want_names;
    for (const auto& e : c.entries) want_names.push_back(e.first);
    // This compares the order as well as the names, and so uses the list before it is sorted.
    EXPECT_EQ(zp::entry_names("OUT.EXE", dir.path()), want_names);

    // The stub itself writes each entry under its name with the file's bytes.
    std::string out = dir.make_dir("out");
    // Running the archive checks the names and data with the program that users run, independently
    // of zaf-pack's own reading of the file.
    proc::run_result ran = proc::run(proc::sfx_options(dir.file("OUT.EXE"), {"!"}, out, ""));
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // The folder listing is compared in sorted order, so a sorted copy is needed. Equality of the
    // whole lists also shows that the stub wrote no file beyond the entries.
    std::vector<std::string> sorted = want_names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(kit::list_dir(dir.file("out")), sorted);
    // Reads each extracted file under its entry name and compares it with its source, so an entry
    // that got another file's name would show up wherever their contents differ.
    for (const auto& e : c.entries) EXPECT_EQ(dir.read("out/" + e.first), dir.read(e.second)) << e.first;
}

// NameRefused uses the prefix Create as well; the two sets of tests stay apart by the name of
// their fixture.
INSTANTIATE_TEST_SUITE_P(Create, Naming, ::testing::ValuesIn(naming_cases()),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// Inputs create refuses: the message says which and why, and nothing is written.

struct refusal_case {
    std::string label;
    std::vector<std::string> files;  // created under the scratch directory
    // These are listed apart from the files because put always writes a file and so cannot leave a
    // folder empty.
    std::vector<std::string> dirs;   // empty folders made
    std::vector<std::string> args;   // after "create OUT.EXE"
    int status;
    std::string message;
};

// Status 4 goes with an input or a name that create refuses, and status 1 with an --as that has no
// equals sign and so cannot be split into name and file. The message may be just a part of the
// line, where the row leaves its end open.
std::vector<refusal_case> refusal_cases() {
    // A file given twice is recognised through different spellings, as A.TXT and ./A.TXT, and is
    // reported as such before its name counts as taken. The long name shows why this matters:
    // numbering could have given the second copy a free name, yet it is refused too. A device name
    // chosen with --as is refused, while the same name on a file is mapped.
    return {
        {"NestedFolder", {"in/A.TXT", "in/sub/B.TXT"}, {}, {"in"}, 4,
         "ERROR: in/sub: is a folder inside a folder; a self-extracting file holds files only, no folders\n"},
        {"EmptyFolder", {}, {"empty"}, {"empty"}, 4, "ERROR: empty: the folder holds no files to store\n"},
        {"SameFileTwice", {"A.TXT"}, {}, {"A.TXT", "./A.TXT"}, 4,
         "ERROR: ./A.TXT: the same file is given twice (also as A.TXT); give it once, or store a second copy under "
         "another name with --as NAME=FILE\n"},
        {"SameFileThroughItsFolder", {"in/A.TXT"}, {}, {"in", "in/A.TXT"}, 4,
         "ERROR: in/A.TXT: the same file is given twice (also as in/A.TXT)"},
        {"SameLongFileTwice", {"a long name.txt"}, {}, {"a long name.txt", "./a long name.txt"}, 4,
         "the same file is given twice"},
        {"TwoFilesOneName", {"a/README.TXT", "b/readme.txt"}, {}, {"a/README.TXT", "b/readme.txt"}, 4,
         "ERROR: b/readme.txt: its name \"readme.txt\" is already taken by a/README.TXT (DOS names ignore case); "
         "store one of them under another name with --as NAME=FILE\n"},
        {"ChosenNameTaken", {"A.TXT", "B.TXT"}, {}, {"A.TXT", "--as", "a.txt=B.TXT"}, 4,
         "ERROR: B.TXT: its name \"a.txt\" is already taken by A.TXT"},
        {"ChosenNameNotDos", {"A.TXT"}, {}, {"--as", "LONGER-THAN.EIGHT=A.TXT"}, 4,
         "ERROR: --as LONGER-THAN.EIGHT=A.TXT: \"LONGER-THAN.EIGHT\" is not a plain DOS file name"},
        {"ChosenNameIsADevice", {"A.TXT"}, {}, {"--as", "CON=A.TXT"}, 4,
         "ERROR: --as CON=A.TXT: \"CON\" is a device name to DOS and Windows (CON, PRN, AUX, NUL, CLOCK$, "
         "CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, with any extension), not a file name there\n"},
        {"ChosenNameIsADeviceWithAnExtension", {"A.TXT"}, {}, {"A.TXT", "--as", "lpt1.txt=A.TXT"}, 4,
         "ERROR: --as lpt1.txt=A.TXT: \"lpt1.txt\" is a device name to DOS and Windows"},
        {"ChosenNameIsADeviceOfWindows", {"A.TXT"}, {}, {"--as", "conout$.x=A.TXT"}, 4,
         "ERROR: --as conout$.x=A.TXT: \"conout$.x\" is a device name to DOS and Windows"},
        {"ChosenNameForAFolder", {"in/A.TXT"}, {}, {"--as", "X.TXT=in"}, 4,
         "ERROR: in: --as X.TXT names a folder; --as stores one file under a name\n"},
        {"ChosenNameWithoutFile", {"A.TXT"}, {}, {"A.TXT", "--as", "X.TXT"}, 1,
         "ERROR: --as X.TXT: give NAME=FILE"},
        {"ChosenFileMissing", {}, {}, {"--as", "X.TXT=nothing"}, 4, "ERROR: nothing: no such file\n"},
    };
}

// Gives a failed case its label in GoogleTest's output.
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.label; }

class NameRefused : public ::testing::TestWithParam<refusal_case> {};

TEST_P(NameRefused, SaysWhyAndWritesNothing) {
    const refusal_case& c = GetParam();
    scratch_dir dir;
    for (const std::string& f : c.files) put(dir, f);
    for (const std::string& d : c.dirs) dir.make_dir(d);
    // Taken after the inputs are made and before the command runs, so any difference later is the
    // command's doing.
    std::vector<std::string> before = dir.list();
    std::vector<std::string> args = {"create", "OUT.EXE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc::run_result r = pack(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err << "\nwanted: " << c.message;
    // No result line may appear before the refusal, so the inputs have to be checked before
    // packing reports anything.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.list(), before) << "no output and no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Create, NameRefused, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.label; });

// More files than entries a file holds, counted after the folders are opened.
TEST(ZafPackNames, FolderFilesCountTowardsTheLimit) {
    scratch_dir dir;
    dir.make_dir("in");
    // F0 to F299 are 300 different plain DOS names, so no name is mapped or clashes and the count
    // alone decides. One byte each keeps the packing quick.
    for (int i = 0; i < 300; ++i) dir.write("in/F" + std::to_string(i), zp::text(1));
    dir.write("ONE.MORE", zp::text(1));
    // The command line has just two inputs; the total of 301 appears once the folder's 300 files
    // are added to ONE.MORE.
    proc::run_result r = pack({"create", "OUT.EXE", "in", "ONE.MORE"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(contains(r.err, "too many files: 301, a self-extracting file holds at most 300")) << r.err;
    // This has to be asked before the next run, which makes a file of that name.
    EXPECT_FALSE(dir.exists("OUT.EXE"));
    // The same folder alone comes to exactly 300, which must be accepted: the limit itself is
    // allowed, and the refusal above was due to the one extra file.
    proc::run_result fits = pack({"create", "OUT.EXE", "in"}, dir.path());
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(zp::entry_names("OUT.EXE", dir.path()).size(), 300u);
}

}  // namespace
