// create's progress by bytes, in process on a pseudo-terminal and a clock of the test's own
// that lets every draw through: the percentage moves with each piece read of a large file as
// well as from file to file, and the line is wiped before each result line.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "commands.h"
#include "kit/scratch.h"
#include "piece_stream.h"
#include "process/harness.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "progress_line.h"
#include "tool_status.h"

namespace {

using kit::scratch_dir;

int64_t clock_now = 0;
// A quarter of a second and more between any two looks at the clock.
int64_t quick_clock() { return clock_now += 300; }

TEST(CreateProgress, MovesWithTheBytesOfEachFile) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    const size_t P = lzwc::PIECE_SIZE;
    scratch_dir dir;
    dir.write("BIG.TXT", zp::text(3 * P + 100, 1));
    dir.write("SMALL.TXT", zp::text(100, 2));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, 2);
        FILE* null = fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        set_progress_clock(quick_clock);
        create_options opt;
        opt.out = dir.file("OUT.EXE");
        opt.stub = ZAF_SFX_PATH;
        opt.items = {{dir.file("BIG.TXT"), ""}, {dir.file("SMALL.TXT"), ""}};
        opt.method = "lzw";
        opt.jobs = 2;
        _exit(run_create(opt));
    }
    close(slave);
    std::string shown;
    int wstatus = 0;
    for (;;) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child's side has gone
        shown.append(buf, static_cast<size_t>(n));
    }
    waitpid(pid, &wstatus, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(wstatus)) << shown;
    EXPECT_EQ(WEXITSTATUS(wstatus), TOOL_OK) << shown;
    // Of 3 * 2 MiB + 200 bytes in all: BIG.TXT's pieces read at 2, 4 and 6 MiB are 33, 66 and
    // 99 %; its last 100 bytes stop short of its end, still 99 %; SMALL.TXT begins at 99 %.
    auto draw = [](const char* percent, const char* file) {
        return std::string("\rPacking ") + percent + "%  " + file;
    };
    std::string big_wipe = "\r" + std::string(draw("  0", "(1 of 2) BIG.TXT     ").size() - 1, ' ') + "\r";
    EXPECT_EQ(shown, draw("  0", "(1 of 2) BIG.TXT     ") + draw(" 33", "(1 of 2) BIG.TXT     ") +
                         draw(" 66", "(1 of 2) BIG.TXT     ") + draw(" 99", "(1 of 2) BIG.TXT     ") + big_wipe +
                         draw(" 99", "(2 of 2) SMALL.TXT   ") + big_wipe);
}

}  // namespace
