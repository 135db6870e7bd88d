// The lines of extract and test as a terminal and a pipe take them, run in a child of this
// process on a clock of the test's own: into a pipe, one whole line per entry and no
// percentage or backspace, even for a large entry and with standard error a terminal; on a
// terminal the same lines but for one percentage that changes in place, no more often than the
// clock allows; with -O the percentage on standard error, and only when that is a terminal;
// and an interrupt ends the open line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "kit/scratch.h"
#include "kit/files.h"
#include "process/harness.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "progress_clock.h"
#include "sfx_writer.h"
#include "tool_status.h"

namespace {

using proc::bytes;
using kit::scratch_dir;

// The child's clock: every look moves it on by a step, and the looks are counted.
int64_t clock_now = 0, clock_step = 0, clock_looks = 0;
int64_t stepping_clock() {
    ++clock_looks;
    return clock_now += clock_step;
}

struct child_run {
    std::string out, err;
    int status = -1;
    int64_t looks = 0;  // how often the child's clock was read
};

// One end of a standard stream of the child: a pseudo-terminal (output byte for byte, no
// line ends changed) or a pipe. read_end is the parent's, write_end the child's.
struct stream_pair {
    int read_end = -1, write_end = -1;
};

stream_pair make_stream(bool terminal) {
    stream_pair p;
    if (terminal) {
        if (openpty(&p.read_end, &p.write_end, nullptr, nullptr, nullptr) != 0) return {};
        struct termios t;
        tcgetattr(p.write_end, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(p.write_end, TCSANOW, &t);
    } else {
        int fds[2];
        if (pipe(fds) != 0) return {};
        p.read_end = fds[0];
        p.write_end = fds[1];
    }
    return p;
}

// Runs body in a child whose standard output and standard error are each a terminal or a
// pipe, on the stepping clock of step_ms; with a signal given, sends it once the child's
// standard output holds signal_after.
child_run run_in_child(const std::function<int()>& body, bool out_terminal, bool err_terminal, int64_t step_ms,
                       int sig = 0, const std::string& signal_after = "") {
    child_run r;
    stream_pair out = make_stream(out_terminal), err = make_stream(err_terminal);
    int looks[2];
    if (out.read_end < 0 || err.read_end < 0 || pipe(looks) != 0) {
        ADD_FAILURE() << "no pipe or terminal";
        return r;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out.write_end, 1);
        dup2(err.write_end, 2);
        close(out.read_end);
        close(err.read_end);
        close(looks[0]);
        clock_now = 0;
        clock_step = step_ms;
        clock_looks = 0;
        set_progress_clock(stepping_clock);
        int status = body();
        fflush(stdout);
        fflush(stderr);
        std::string count = std::to_string(clock_looks);
        ssize_t put = write(looks[1], count.data(), count.size());
        _exit(put < 0 ? 99 : status);
    }
    close(out.write_end);
    close(err.write_end);
    close(looks[1]);
    bool signalled = sig == 0;
    struct pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_ends = 2;
    while (open_ends > 0 && poll(fds, 2, 60000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {  // the end of a pipe, or EIO once the terminal's child side has gone
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
                continue;
            }
            into[i]->append(buf, static_cast<size_t>(n));
        }
        if (!signalled && r.out.find(signal_after) != std::string::npos) {
            kill(pid, sig);
            signalled = true;
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    char buf[32];
    ssize_t n = read(looks[0], buf, sizeof buf);
    close(looks[0]);
    r.looks = n > 0 ? std::stoll(std::string(buf, static_cast<size_t>(n))) : 0;
    return r;
}

const size_t BIG_SIZE = 8u << 20;

// BIG.TXT, large enough for many percentages and the threads, then SMALL.TXT.
void make_archive(const scratch_dir& dir) {
    static const bytes sfx = [] {
        sfxw::archive a;
        a.entries.push_back(sfxw::lzw_entry("BIG.TXT", zp::text(BIG_SIZE, 3), 1000000000));
        a.entries.push_back(sfxw::lzw_entry("SMALL.TXT", zp::text(2000, 4), 1000000000));
        return proc::make_sfx(a, proc::test_settings());
    }();
    dir.write("X.EXE", sfx, true);
}

struct command_case {
    const char* label;
    std::function<int(const scratch_dir&)> run;
    std::string lines;  // standard output as a pipe takes it
};

std::vector<command_case> command_cases() {
    return {
        {"Extract",
         [](const scratch_dir& dir) {
             extract_options opt;
             opt.sfx = dir.file("X.EXE");
             opt.directory = dir.file("into");
             return run_extract(opt);
         },
         zp::extract_line("BIG.TXT", zp::VERIFIED) + zp::extract_line("SMALL.TXT", zp::VERIFIED)},
        {"Test", [](const scratch_dir& dir) { return run_test(dir.file("X.EXE")); },
         zp::test_line("BIG.TXT", "OK") + zp::test_line("SMALL.TXT", "OK") + "2 of 2 entries intact\n"},
    };
}

void PrintTo(const command_case& c, std::ostream* os) { *os << c.label; }

class EntryLines : public ::testing::TestWithParam<command_case> {};

// A clock that lets every percentage through: into a pipe none is written all the same, nor
// to standard error, a terminal here.
TEST_P(EntryLines, IntoAPipeOneWholeLinePerEntryAndNoPercentage) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    const command_case& c = GetParam();
    scratch_dir dir;
    make_archive(dir);
    child_run r = run_in_child([&] { return c.run(dir); }, false, true, 300);
    EXPECT_EQ(r.status, TOOL_OK) << r.err;
    EXPECT_EQ(r.out, c.lines);
    EXPECT_EQ(r.err, "") << "the terminal on standard error shows nothing";
}

// The terminal's lines, with each percentage drawn and the wipe before the outcome taken out,
// and the percentages drawn.
std::string without_percentages(const std::string& shown, std::vector<int>* drawn) {
    const std::string erase = "\b\b\b\b    \b\b\b\b";
    std::string lines;
    std::regex draw("^(\b\b\b\b)?([ 0-9]{2}[0-9])%");
    for (size_t i = 0; i < shown.size();) {
        std::smatch m;
        std::string rest = shown.substr(i, 16);
        if (shown.compare(i, erase.size(), erase) == 0) {
            i += erase.size();
        } else if (std::regex_search(rest, m, draw)) {
            drawn->push_back(std::stoi(m[2]));
            i += static_cast<size_t>(m[0].length());
        } else {
            lines += shown[i++];
        }
    }
    return lines;
}

// Every look moves the clock on by a tenth of a second: a percentage at most every third
// look, each one more than the one before it, and the lines the same as a pipe's once they
// are taken out.
TEST_P(EntryLines, OnATerminalOnePercentageChangesInPlaceAtMostFourTimesASecond) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    const command_case& c = GetParam();
    scratch_dir dir;
    make_archive(dir);
    child_run r = run_in_child([&] { return c.run(dir); }, true, false, 100);
    EXPECT_EQ(r.status, TOOL_OK) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<int> drawn;
    EXPECT_EQ(without_percentages(r.out, &drawn), c.lines) << r.out;
    ASSERT_FALSE(drawn.empty()) << "a large entry shows its percentage: " << r.out;
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_GT(drawn[i], drawn[i - 1]) << r.out;
    // A quarter of a second of the clock between draws, and before the first.
    EXPECT_LE(static_cast<int64_t>(drawn.size()), r.looks * 100 / 250) << r.looks << " looks";
    // The percentages belong to BIG.TXT's line: SMALL.TXT's is over before a quarter second.
    size_t small = r.out.find("Extracting: SMALL.TXT");
    if (small == std::string::npos) small = r.out.find("SMALL.TXT ");
    EXPECT_EQ(r.out.find('%', small), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, EntryLines, ::testing::ValuesIn(command_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// -O: the bytes alone on standard output; the percentage on standard error when it is a
// terminal, on a line of its own that is wiped when the entry is written.
TEST(EntryLinesToStandardOutput, PercentageOnStandardErrorOnlyWhenItIsATerminal) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    scratch_dir dir;
    make_archive(dir);
    bytes want = zp::text(BIG_SIZE, 3);
    bytes small = zp::text(2000, 4);
    want.insert(want.end(), small.begin(), small.end());
    auto to_stdout = [&] {
        extract_options opt;
        opt.sfx = dir.file("X.EXE");
        opt.to_stdout = true;
        return run_extract(opt);
    };
    for (bool terminal : {true, false}) {
        child_run r = run_in_child(to_stdout, false, terminal, 100);
        EXPECT_EQ(r.status, TOOL_OK) << r.err;
        EXPECT_TRUE(kit::bytes_of(r.out) == want) << "standard output holds the entries' bytes only";
        if (!terminal) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        const std::string head = "Extracting: BIG.TXT       ";
        std::regex draws_then_wipe("^(\rExtracting: BIG\\.TXT {7}[ 0-9]{2}[0-9]%)+\r( +)\r$");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.err, m, draws_then_wipe)) << r.err;
        EXPECT_EQ(static_cast<size_t>(m[2].length()), head.size() + 4) << "the wipe covers the line";
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"X.EXE"});
}

// An interrupt while an entry is extracted: its line ends "interrupted", the run ends with
// status 130 and leaves neither the temporary file nor a part of the entry. (The entry may be
// done before the signal comes: then the run ends as usual.)
TEST(EntryLinesInterrupted, TheOpenLineIsEnded) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("ZEROS.DAT", bytes(256u << 20, 0), 1000000000));
    dir.write("Z.EXE", proc::make_sfx(a, proc::test_settings()), true);
    auto extract = [&] {
        extract_options opt;
        opt.sfx = dir.file("Z.EXE");
        opt.directory = dir.file("into");
        return run_extract(opt);
    };
    const std::string head = "Extracting: ZEROS.DAT     ";
    for (bool terminal : {false, true}) {
        std::filesystem::remove_all(dir.file("into"));
        dir.make_dir("into");
        child_run r = run_in_child(extract, terminal, false, 100, SIGTERM, head);
        RecordProperty(terminal ? "status_on_a_terminal" : "status_into_a_pipe", r.status);
        if (r.status == TOOL_OK) {
            EXPECT_EQ(kit::list_dir(dir.file("into")), std::vector<std::string>{"ZEROS.DAT"});
            continue;
        }
        EXPECT_EQ(r.status, TOOL_INTERRUPTED) << r.out << r.err;
        std::vector<int> drawn;
        EXPECT_EQ(without_percentages(r.out, &drawn), head + "interrupted\n") << r.out;
        if (!terminal) {
            EXPECT_EQ(r.out, head + "interrupted\n");
        }
        EXPECT_EQ(kit::list_dir(dir.file("into")), std::vector<std::string>{}) << terminal;
    }
}

}  // namespace
