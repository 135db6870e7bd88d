// Folders given to create and add: their files stored, their sub-folders skipped with one
// warning unless --flat stores the whole tree (sorted, depth first, colliding names mapped
// and shown), a link to a file storing that file, any other link skipped with a warning
// naming it; a run that skipped something ends with status 6, and --strict refuses instead.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/files.h"
#include "kit/scratch.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "tool_status.h"

namespace {

using kit::scratch_dir;
using zp::contains;
using zp::pack;

// A tree to make: files (contents that say their path), empty folders, links (name, target)
// and named pipes.
struct tree {
    // A case may stop after the members it needs; one that wants pipes but no links writes {} for
    // the links.
    std::vector<std::string> files = {};
    // The target is stored as written and so resolves from the link's own folder: in/L.TXT with
    // target A.TXT leads to in/A.TXT.
    std::vector<std::pair<std::string, std::string>> links = {};
    std::vector<std::string> pipes = {};
};

// Makes the files first, each after its parent folder, so that the links and pipes placed in those
// folders afterwards find them there. Contents follow from the length of the path: in/A.TXT has 8
// characters and gets text(58, 8).
void make_tree(const scratch_dir& dir, const tree& t) {
    for (const std::string& f : t.files) {
        size_t slash = f.rfind('/');
        if (slash != std::string::npos) dir.make_dir(f.substr(0, slash));
        dir.write(f, zp::text(50 + f.size(), static_cast<unsigned>(f.size())));
    }
    // create_symlink takes the target first, hence the swapped pair. The target need not exist,
    // which is how the dangling link to "nowhere" can be made.
    for (const auto& l : t.links) std::filesystem::create_symlink(l.second, dir.file(l.first));
    // ASSERT_EQ works only in a function returning void, and a failure here leaves make_tree
    // alone: the test is marked failed but its body runs on.
    for (const std::string& p : t.pipes) ASSERT_EQ(mkfifo(dir.file(p).c_str(), 0600), 0);
}

// One row drives both create and add, which must give the same status and the same standard error;
// shown is looked for in create's output only.
struct folder_case {
    std::string label;
    tree made;
    // Paths are relative to the scratch folder the tool runs in, so the messages expected below
    // say in/sub rather than a full path.
    std::vector<std::string> args;  // after "create OUT.EXE"
    int status;
    // The entries in directory order, each with the file whose bytes it holds.
    std::vector<std::pair<std::string, std::string>> entries;
    // Compared for equality, so the order of the messages and the last line end count, and ""
    // demands silence.
    std::string err;                   // standard error, whole
    std::vector<std::string> shown;    // in standard output
};

const std::string NO_FOLDERS =
    "a self-extracting file holds files only, no folders (--flat stores the files of the whole tree)";

// Points the rows pin down: the sub-folder count takes direct children only, so in/sub2/x is not
// in the "2 sub-folders" of the first row. With --flat a folder's files come before its
// sub-folders, and capitals sort before small letters: E.TXT precedes c.txt. Names clash without
// regard to case, so readme.txt becomes README~2.TXT after README~1.TXT is taken.
std::vector<folder_case> folder_cases() {
    return {
        {"SubFoldersSkippedWithOneWarning", {{"in/A.TXT", "in/sub1/B.TXT", "in/sub2/C.TXT", "in/sub2/x/D.TXT"}},
         {"in"}, TOOL_SKIPPED, {{"A.TXT", "in/A.TXT"}},
         "WARNING: in: 2 sub-folders, in/sub1 and 1 more, skipped; " + NO_FOLDERS + "\n",
         {" bytes (2 skipped, each named above)\n"}},
        {"OneSubFolder", {{"in/A.TXT", "in/sub/B.TXT"}}, {"in"}, TOOL_SKIPPED, {{"A.TXT", "in/A.TXT"}},
         "WARNING: in: its sub-folder in/sub, skipped; " + NO_FOLDERS + "\n", {"(1 skipped, each named above)"}},
        {"FlatStoresTheTreeSortedAndDepthFirst",
         {{"in/b.txt", "in/A.TXT", "in/m/c.txt", "in/m/deeper/d.txt", "in/m/E.TXT", "in/z/f.txt"}}, {"in", "--flat"},
         TOOL_OK,
         {{"A.TXT", "in/A.TXT"},
          {"b.txt", "in/b.txt"},
          {"E.TXT", "in/m/E.TXT"},
          {"c.txt", "in/m/c.txt"},
          {"d.txt", "in/m/deeper/d.txt"},
          {"f.txt", "in/z/f.txt"}},
         "", {}},
        {"FlatMapsNamesTakenAlready", {{"in/README.TXT", "in/x/README.TXT", "in/y/readme.txt", "in/y/LONG NAME.TXT"}},
         {"in", "--flat"}, TOOL_OK,
         {{"README.TXT", "in/README.TXT"},
          {"README~1.TXT", "in/x/README.TXT"},
          {"LONGNAME.TXT", "in/y/LONG NAME.TXT"},
          {"README~2.TXT", "in/y/readme.txt"}},
         "", {"README~1.TXT", "  from in/x/README.TXT\n", "  from in/y/readme.txt\n"}},
        {"FilesNamedOnTheCommandLineStillClash", {{"a/README.TXT", "b/x/README.TXT"}},
         {"a/README.TXT", "b/x/README.TXT", "--flat"}, TOOL_REFUSED, {},
         "ERROR: b/x/README.TXT: its name \"README.TXT\" is already taken by a/README.TXT (DOS names ignore case); "
         "store one of them under another name with --as NAME=FILE\n",
         {}},
        {"LinkToAFileStoresIt", {{"in/A.TXT"}, {{"in/L.TXT", "A.TXT"}}}, {"in"}, TOOL_OK,
         {{"A.TXT", "in/A.TXT"}, {"L.TXT", "in/A.TXT"}}, "", {}},
        {"DanglingLinkSkipped", {{"in/A.TXT"}, {{"in/BAD", "nowhere"}}}, {"in"}, TOOL_SKIPPED, {{"A.TXT", "in/A.TXT"}},
         "WARNING: in/BAD: a symbolic link to nothing, skipped\n", {}},
        {"LinkToAFolderNotFollowedByFlat", {{"in/A.TXT", "in/sub/B.TXT"}, {{"in/L", "sub"}}}, {"--flat", "in"},
         TOOL_SKIPPED, {{"A.TXT", "in/A.TXT"}, {"B.TXT", "in/sub/B.TXT"}},
         "WARNING: in/L: a symbolic link to no regular file (a folder, a device, a pipe or a socket), skipped\n", {}},
        {"PipeInAFolderSkipped", {{"in/A.TXT"}, {}, {"in/P"}}, {"in"}, TOOL_SKIPPED, {{"A.TXT", "in/A.TXT"}},
         "WARNING: in/P: not a regular file (a device, a pipe or a socket), skipped\n", {}},
        {"StrictRefusesWhatWouldBeSkipped", {{"in/A.TXT", "in/sub/B.TXT"}, {{"in/BAD", "nowhere"}}},
         {"in", "--strict"}, TOOL_REFUSED, {},
         "ERROR: in/BAD: a symbolic link to nothing; --strict skips nothing\n"
         "ERROR: in: its sub-folder in/sub; " +
             NO_FOLDERS + "; --strict skips nothing\n",
         {}},
        {"StrictOnATreeWithNothingToSkip", {{"in/A.TXT", "in/sub/B.TXT"}}, {"in", "--strict", "--flat"}, TOOL_OK,
         {{"A.TXT", "in/A.TXT"}, {"B.TXT", "in/sub/B.TXT"}}, "", {}},
        {"FolderOfSubFoldersOnly", {{"in/sub/A.TXT"}}, {"in"}, TOOL_REFUSED, {},
         "WARNING: in: its sub-folder in/sub, skipped; " + NO_FOLDERS +
             "\nERROR: in: the folder holds no files to store (what it holds is said above)\n",
         {}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// folder_case.
void PrintTo(const folder_case& c, std::ostream* os) { *os << c.label; }

class Folders : public ::testing::TestWithParam<folder_case> {};

TEST_P(Folders, StoreWhatTheyCanAndSayWhatTheySkip) {
    if (proc::wine::pack_is_windows()) GTEST_SKIP() << "symbolic links and pipes as POSIX makes them";
    const folder_case& c = GetParam();
    scratch_dir dir;
    make_tree(dir, c.made);
    // OUT.EXE lies beside the folder "in", not inside it, so the archive is never among the files
    // to store.
    std::vector<std::string> args = {"create", "OUT.EXE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc::run_result r = pack(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    for (const std::string& s : c.shown) EXPECT_TRUE(contains(r.out, s)) << r.out << "\nwanted: " << s;
    // A refusal must leave no output file, and with nothing to list or extract the row ends here,
    // before the add half.
    if (c.status == TOOL_REFUSED) {
        EXPECT_FALSE(dir.exists("OUT.EXE"));
        return;
    }
    std::vector<std::string> names;
    for (const auto& e : c.entries) names.push_back(e.first);
    EXPECT_EQ(zp::entry_names("OUT.EXE", dir.path()), names);
    dir.make_dir("out");
    // Extracting must end with 0 even where create ended with TOOL_SKIPPED: what was skipped is no
    // part of the archive.
    ASSERT_EQ(pack({"extract", "OUT.EXE", "-C", "out"}, dir.path()).status, 0);
    // A link's row names its target as the source, so L.TXT must come out with the bytes of
    // in/A.TXT.
    for (const auto& e : c.entries) EXPECT_EQ(dir.read("out/" + e.first), dir.read(e.second)) << e.first;

    // add takes folders by the same rules and ends with the same status.
    std::filesystem::remove(dir.file("OUT.EXE"));
    dir.write("FIRST.TXT", zp::text(10, 1));
    ASSERT_EQ(pack({"create", "OUT.EXE", "FIRST.TXT"}, dir.path()).status, 0);
    std::vector<std::string> add_args = {"add", "OUT.EXE"};
    add_args.insert(add_args.end(), c.args.begin(), c.args.end());
    proc::run_result added = pack(add_args, dir.path());
    EXPECT_EQ(added.status, c.status) << added.out << added.err;
    EXPECT_EQ(added.err, c.err);
    // add puts new entries after those already there: an archive of FIRST.TXT given a folder with
    // A.TXT lists FIRST.TXT, A.TXT.
    names.insert(names.begin(), "FIRST.TXT");
    EXPECT_EQ(zp::entry_names("OUT.EXE", dir.path()), names);
}

// The label becomes the last part of the test's name, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CreateAndAdd, Folders, ::testing::ValuesIn(folder_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
