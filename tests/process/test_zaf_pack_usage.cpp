// zaf-pack's conventions on the command line: -V, a short usage text when no command is
// given, and the statuses of its help footer the same as the README's table.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "piece_stream.h"
#include "process/zaf_pack_run.h"

namespace {

using kit::scratch_dir;
using zp::contains;
using zp::pack;

TEST(ZafPackUsage, ShortVersionFlagIsTheLongOne) {
    scratch_dir dir;
    proc::run_result short_flag = pack({"-V"}, dir.path());
    proc::run_result long_flag = pack({"--version"}, dir.path());
    EXPECT_EQ(short_flag.status, 0);
    // The version is spelled out, so this line changes with every new version number.
    EXPECT_EQ(short_flag.out, "zaf-pack 1.0.0\n");
    EXPECT_EQ(short_flag.out, long_flag.out);
}

TEST(ZafPackUsage, NoCommandGivesAShortUsage) {
    scratch_dir dir;
    proc::run_result r = pack({}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the text starts with the usage line.
    EXPECT_EQ(r.err.rfind("Usage: zaf-pack create OUT FILE|FOLDER...", 0), 0u) << r.err;
    for (const char* line : {"\n       zaf-pack list SFX [--porcelain]\n", "\n       zaf-pack test SFX\n",
                             "\n       zaf-pack extract SFX [ENTRY|PATTERN...]",
                             "A subcommand is required: create, list, test or extract.\n"})
        EXPECT_TRUE(contains(r.err, line)) << r.err << "\nwanted: " << line;
}

// The statuses and their meanings: "N meaning" items of the help footer, and the rows of the
// README's table of zaf-pack's statuses.
std::map<int, std::string> footer_statuses(const std::string& help) {
    // 13 is the length of "Exit status: ". Without that heading the text is empty and so is the
    // map.
    size_t at = help.find("Exit status: ");
    std::string text = at == std::string::npos ? "" : help.substr(at + 13);
    // The footer may wrap between a number and its meaning or inside a meaning; with spaces
    // instead, the pattern and the later comparison see one running line.
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::map<int, std::string> items;
    // A meaning ends at the first comma or full stop, so it can contain neither: "0 done, 1 bad
    // usage." would give 0 "done" and 1 "bad usage".
    std::regex item("(\\d+) ([^,.]+)[,.]");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        items[std::stoi((*it)[1])] = (*it)[2];
    return items;
}

// A file of the source tree, whole; empty when it cannot be read.
std::string source_file(const std::string& name) {
    // This file lies in tests/process/ of the source tree.
    std::string source = __FILE__;
    std::string root = source.substr(0, source.rfind("/tests/process/"));
    std::ifstream in(root + "/" + name);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::map<int, std::string> readme_statuses() {
    std::string text = source_file("README.md");
    size_t section = text.find("\n## zaf-pack\n");
    std::map<int, std::string> rows;
    if (section == std::string::npos) return rows;
    std::istringstream lines(text.substr(section));
    std::string line;
    std::regex row("^\\| (\\d+) \\| (.*) \\|$");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, m, row)) continue;
        std::string meaning = m[2];
        meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
        rows[std::stoi(m[1])] = meaning;
    }
    return rows;
}

TEST(ZafPackUsage, HelpFooterAndReadmeGiveTheSameStatuses) {
    scratch_dir dir;
    proc::run_result help = pack({"--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    std::map<int, std::string> footer = footer_statuses(help.out);
    std::map<int, std::string> readme = readme_statuses();
    ASSERT_FALSE(readme.empty()) << "the README's zaf-pack section has no status table";
    std::vector<int> footer_codes, readme_codes;
    for (const auto& f : footer) footer_codes.push_back(f.first);
    for (const auto& r : readme) readme_codes.push_back(r.first);
    // Both lists come from maps and are in ascending order, so a status missing on either side
    // shows here.
    EXPECT_EQ(footer_codes, readme_codes) << help.out;
    for (const auto& f : footer) {
        auto r = readme.find(f.first);
        // Already reported by the comparison of the codes.
        if (r == readme.end()) continue;
        // The README may say more than the footer, but must contain the footer's wording.
        EXPECT_TRUE(contains(r->second, f.second))
            << "status " << f.first << ": the footer says \"" << f.second << "\", the README \"" << r->second << "\"";
    }
    // Every command's help ends with the same footer.
    for (const char* command : {"create", "list", "test", "extract"}) {
        proc::run_result sub = pack({command, "--help"}, dir.path());
        EXPECT_EQ(footer_statuses(sub.out), footer) << command;
    }
}

// create's help says what becomes of a file named like a device: it is stored under another
// name, as a name that is no DOS name is.
TEST(ZafPackUsage, CreateHelpSaysDeviceNamesAreMapped) {
    scratch_dir dir;
    proc::run_result help = pack({"create", "--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    std::string text = help.out;
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::regex spaces(" +");
    text = std::regex_replace(text, spaces, " ");
    EXPECT_TRUE(contains(text, "a device name of DOS or Windows (CON, NUL, COM1 and the like, with any extension)"))
        << help.out;
}

// create's help, the manual page and both completions name every level and how many pieces
// can be in flight.
TEST(ZafPackUsage, LevelsAndPiecesInFlightInHelpManualAndCompletions) {
    scratch_dir dir;
    proc::run_result help = pack({"create", "--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    const std::string man = source_file("man/zaf-pack.1"), bash = source_file("completions/zaf-pack.bash"),
                      zsh = source_file("completions/_zaf-pack");
    ASSERT_FALSE(man.empty() || bash.empty() || zsh.empty());
    const std::map<std::string, std::string> texts = {{"help", help.out}, {"bash", bash}, {"zsh", zsh}};
    for (const auto& [where, text] : texts)
        for (const char* flag : {"-1", "--fast", "-2", "-5", "-8", "-9", "--best"})
            EXPECT_TRUE(contains(text, flag)) << where << " lacks " << flag;
    for (const char* flag : {"\\-1", "\\-\\-fast", "\\-2", "\\-8", "\\-9", "\\-\\-best"})
        EXPECT_TRUE(contains(man, flag)) << "the manual page lacks " << flag;
    const std::string in_flight = "at most " + std::to_string(lzwc::MAX_PIECES_IN_FLIGHT);
    for (const auto& [where, text] : std::map<std::string, std::string>{{"help", help.out}, {"man", man}, {"zsh", zsh}})
        EXPECT_TRUE(contains(text, in_flight)) << where << " does not say " << in_flight;
}

}  // namespace
