// A reader of standard output that has gone away (`zaf-pack list X.EXE | head -1`): every
// command ends quietly as SIGPIPE ends a process, whether it inherits SIGPIPE at its default
// action or ignored, and leaves no temporary file. An archive being changed stays as it was,
// unless the change was complete before its first line (delete says what it took out once
// the file is written).
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;

struct lost_reader_case {
    std::string label;
    std::vector<std::string> args;
    bool done_before_its_lines = false;
};

std::vector<lost_reader_case> lost_reader_cases() {
    return {
        {"List", {"list", "X.EXE"}},
        {"ListForScripts", {"list", "--porcelain", "X.EXE"}},
        {"Test", {"test", "X.EXE"}},
        {"ExtractToStandardOutput", {"extract", "X.EXE", "-O"}},
        {"ExtractLines", {"extract", "X.EXE", "-C", "into"}},
        {"ExtractKeepingLines", {"extract", "X.EXE", "-C", "into", "-k", "-v"}},
        {"Create", {"create", "OUT.EXE", "A.TXT", "B.BIN"}},
        {"Add", {"add", "X.EXE", "A.TXT"}},
        {"Delete", {"delete", "X.EXE", "ONE.TXT"}, true},
        {"Help", {"--help"}},
    };
}

void PrintTo(const lost_reader_case& c, std::ostream* os) { *os << c.label; }

class LostReader : public ::testing::TestWithParam<lost_reader_case> {};

TEST_P(LostReader, EndsAsSigpipeEndsAProcessAndLeavesNoTemporaryFile) {
    const lost_reader_case& c = GetParam();
    for (bool ignored : {false, true}) {
        scratch_dir dir;
        sfxw::archive a;
        a.entries.push_back(sfxw::lzw_entry("ONE.TXT", zp::text(300000, 1), 5));
        a.entries.push_back(sfxw::stored_entry("TWO.BIN", kit::random_bytes(100000, 2), 6));
        bytes archive = proc::make_sfx(a, proc::test_settings());
        dir.write("X.EXE", archive, true);
        dir.write("A.TXT", zp::text(1000, 3));
        dir.write("B.BIN", kit::random_bytes(1000, 4));
        dir.make_dir("into");
        dir.write_text("into/ONE.TXT", "mine");
        std::vector<std::string> before = dir.list();

        proc::run_options o = proc::pack_options(c.args, dir.path());
        o.output_unread = true;
        o.ignore_pipe_signal = ignored;
        proc::run_result r = proc::run(o);
        std::string how = c.label + (ignored ? ", SIGPIPE ignored" : ", SIGPIPE at its default");
        if (proc::wine::pack_is_windows()) {
            EXPECT_EQ(r.status, 141) << how << "\n" << r.err;  // the status a POSIX shell shows
        } else {
            EXPECT_EQ(r.signal, SIGPIPE) << how << ": status " << r.status << "\n" << r.err;
        }
        EXPECT_EQ(r.err, "") << how << ": no message";
        EXPECT_EQ(dir.list(), before) << how << ": no temporary file, no output";
        EXPECT_FALSE(fixture::has_temp_file(dir.file("into"))) << how;
        // The first line that extract writes fails before anything is done for an entry.
        EXPECT_EQ(kit::list_dir(dir.file("into")), std::vector<std::string>{"ONE.TXT"}) << how;
        EXPECT_EQ(dir.read_text("into/ONE.TXT"), "mine") << how;
        if (c.done_before_its_lines) {
            EXPECT_EQ(zp::entry_names("X.EXE", dir.path()), std::vector<std::string>{"TWO.BIN"}) << how;
        } else {
            EXPECT_TRUE(dir.read("X.EXE") == archive) << how;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LostReader, ::testing::ValuesIn(lost_reader_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
