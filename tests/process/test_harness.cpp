// The harness itself: argv[0] and the environment reach the child, standard input closed is
// closed, the file size limit holds, a child that hangs is killed, and a name left outside the
// scratch folder fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "kit/scratch.h"
#include "process/harness.h"
#include "process/leftover_watch.h"

namespace {

TEST(Harness, PassesArgv0EnvironmentAndInput) {
    kit::scratch_dir dir;
    proc::run_options o;
    o.program = "/bin/sh";
    o.argv = {"any-name-at-all", "-c", "echo \"$0 $ZAF_T\"; pwd; cat; echo oops >&2; exit 7"};
    o.cwd = dir.path();
    o.stdin_bytes = "piped\n";
    o.env = std::vector<std::string>{"ZAF_T=value", "PATH=/usr/bin:/bin"};
    proc::run_result r = proc::run(o);
    EXPECT_EQ(r.out, "any-name-at-all value\n" + dir.path() + "\npiped\n");
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
}

TEST(Harness, ClosedInputAndFileSizeLimit) {
    kit::scratch_dir dir;
    proc::run_options o;
    o.program = "/bin/sh";
    o.argv = {"sh", "-c", "if [ -e /proc/self/fd/0 ]; then echo open; else echo closed; fi; "
                          "head -c 5000 /dev/zero > big; echo $?"};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::CLOSED;
    o.file_size_limit = 1000;
    proc::run_result r = proc::run(o);
    // SIGXFSZ is left at its default: the write past the limit ends the writer (128 + 25).
    EXPECT_EQ(r.out, "closed\n153\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("big").size(), 1000u);
}

TEST(Harness, HungChildIsKilled) {
    proc::run_options o;
    o.program = "/bin/sleep";
    o.argv = {"sleep", "60"};
    o.timeout_seconds = 1;
    proc::run_result r = proc::run(o);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
}

TEST(Harness, TerminalSessionSeesTheTerminal) {
    proc::run_options o;
    o.program = "/bin/sh";
    o.argv = {"sh", "-c", "[ -t 0 ] && [ -t 1 ] && echo tty; read line; echo \"got $line\""};
    proc::pty_step step;
    step.wait_for = "tty\n";
    step.keys = "abc\n";
    proc::pty_result p = proc::run_pty(o, {step});
    EXPECT_TRUE(p.steps_done);
    // The terminal echoes the line typed in line mode; output arrives unprocessed.
    EXPECT_EQ(p.run.out, "tty\nabc\ngot abc\n");
    EXPECT_EQ(p.run.status, 0);
    EXPECT_TRUE(p.echo_after);
    EXPECT_TRUE(p.icanon_after);
}

// The watch's listings: a file and a folder made between them are named, one removed or one
// that stayed is not; a missing folder lists as empty.
TEST(Harness, LeftoverWatchNamesWhatWasAdded) {
    kit::scratch_dir dir;
    dir.write_text("KEPT.TXT", "kept\n");
    dir.write_text("GONE.TXT", "gone\n");
    proc::folder_listing before = proc::list_folder(dir.path());
    EXPECT_EQ(before, (proc::folder_listing{"GONE.TXT", "KEPT.TXT"}));
    std::filesystem::remove(dir.file("GONE.TXT"));
    dir.write_text("ZAFDEEP.TXT", "deep\n");
    dir.make_dir("left-folder");
    proc::folder_listing after = proc::list_folder(dir.path());
    EXPECT_EQ(proc::added_names(before, after), (std::vector<std::string>{"ZAFDEEP.TXT", "left-folder"}));
    EXPECT_TRUE(proc::added_names(after, after).empty());
    EXPECT_TRUE(proc::list_folder(dir.file("no-such-folder")).empty());
}

// Each name left is a failure of the running test, naming the folder and the name.
TEST(Harness, LeftoverWatchFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(proc::report_leftovers("/tree", {"A"}, {"A", "ZAFDEEP.TXT"}),
                            "the test left /tree/ZAFDEEP.TXT behind, outside its scratch folder");
    EXPECT_NONFATAL_FAILURE(proc::report_leftovers("/tree", {}, {"B"}), "/tree/B");
}

// The folders watched include the source tree's root and the build folder.
TEST(Harness, LeftoverWatchCoversTheTreeAndTheBuild) {
    std::vector<std::string> folders = proc::watched_folders();
    char resolved[PATH_MAX];
    for (const char* folder : {ZAF_SOURCE_DIR, ZAF_BUILD_DIR}) {
        ASSERT_NE(realpath(folder, resolved), nullptr) << folder;
        EXPECT_NE(std::find(folders.begin(), folders.end(), std::string(resolved)), folders.end()) << folder;
    }
}

}  // namespace
