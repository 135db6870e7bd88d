// The bash completion of the source tree, run by bash with the built zaf-pack first on PATH:
// the commands, a command's options, and the entry names of extract and delete, which match
// without regard to case as the commands do.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using kit::scratch_dir;

// Feeds command lines to the bash completion script and compares what it offers with a fixed
// answer. Each case in the table becomes one test, named by its label. The test builds a small
// archive in a scratch folder, then has bash load the script, fill in the variables that
// programmable completion normally sets, call the completion function and print its replies. The
// comparison is of one joined string, so the order of the replies counts as well as their names.
struct completion_case {
    std::string label;
    std::vector<std::string> words;  // the command line, the word being completed last
    std::string replies;             // COMPREPLY, joined by spaces
};

std::vector<completion_case> completion_cases() {
    return {
        {"Commands", {"zaf-pack", ""}, "create add delete list test extract --help --version -V"},
        {"CommandsByPrefix", {"zaf-pack", "d"}, "delete"},
        {"AddOptions", {"zaf-pack", "add", "X.EXE", "--u"}, "--update"},
        {"CreateOptions", {"zaf-pack", "create", "--no-c"}, "--no-clobber"},
        {"EntriesInAnyCase", {"zaf-pack", "extract", "X.EXE", "r"}, "README.TXT readme2.txt"},
        {"EntriesLowerCaseNameUpperCaseTyped", {"zaf-pack", "extract", "X.EXE", "NO"}, "notes.txt"},
        {"EveryEntry", {"zaf-pack", "extract", "X.EXE", ""}, "README.TXT notes.txt Data.bin readme2.txt"},
        {"EntriesAfterAnOption", {"zaf-pack", "extract", "-C", "out", "X.EXE", "DA"}, "Data.bin"},
        {"DeleteCompletesEntries", {"zaf-pack", "delete", "X.EXE", "Re"}, "README.TXT readme2.txt"},
        {"NoEntryMatches", {"zaf-pack", "delete", "X.EXE", "z"}, ""},
    };
}

void PrintTo(const completion_case& c, std::ostream* os) { *os << c.label; }

class BashCompletion : public ::testing::TestWithParam<completion_case> {};

TEST_P(BashCompletion, OffersWhatTheCommandTakes) {
    if (proc::wine::active()) GTEST_SKIP() << "the completion runs the tool of this system";
    const completion_case& c = GetParam();
    scratch_dir dir;
    sfxw::archive a;
    // The EveryEntry case expects these names in this order, so a change here must be carried into
    // the replies of the table.
    for (const char* name : {"README.TXT", "notes.txt", "Data.bin", "readme2.txt"})
        a.entries.push_back(sfxw::stored_entry(name, zp::text(20), 0));
    dir.write("X.EXE", proc::make_sfx(a, proc::test_settings()), true);

    // With -c, the argument after the script becomes $0 and the completion file $1; the shift
    // leaves only the words. For "zaf-pack d" two remain, so COMP_CWORD is 1, the index of "d".
    std::string script = "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _zaf_pack; "
                         "echo \"${COMPREPLY[*]}\"";
    proc::run_options o;
    o.program = "/bin/bash";
    o.argv = {"bash", "-c", script, "bash", std::string(ZAF_SOURCE_DIR) + "/completions/zaf-pack.bash"};
    o.argv.insert(o.argv.end(), c.words.begin(), c.words.end());
    // The cases name X.EXE without a folder, so it is found only from here.
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    o.env = std::vector<std::string>{"PATH=" + std::string(ZAF_BUILD_DIR) + ":/usr/bin:/bin"};
    proc::run_result r = proc::run(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With no replies echo still ends the line, so NoEntryMatches expects a lone newline.
    EXPECT_EQ(r.out, c.replies + "\n");
}

INSTANTIATE_TEST_SUITE_P(Words, BashCompletion, ::testing::ValuesIn(completion_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
