// Interrupts at many points of a run: at both questions, after chosen outputs of a long
// extraction, and after a spread of delays into the run. Whatever the moment, the run
// ends with status 1 (or had already ended cleanly when the delay outlived it), no temporary
// file stays behind, every file that was there before holds either its old bytes or, for an
// entry finished before the signal, exactly the entry's bytes, entries finish in directory
// order, and the terminal is back in line mode with echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"
#include "process/wine_mode.h"

namespace {

using namespace fixture;

using proc::bytes;
using kit::bytes_of;
namespace fs = std::filesystem;

const std::string QUESTION = "Continue (y,N) ? ";
const std::string OVERWRITE_Q = "Should corrupted file overwrite existing file (y/N) ? ";
const int32_t T1 = 1000000000;

// The same number of delays in every build: a window that only some moments hit needs them.
const int TIMED_POINTS_PER_ARCHIVE = 60;

// One entry of a test archive, with what lies under its name before the run.
struct planted {
    sfxw::entry entry;
    bytes fresh;                // what a finished extraction leaves under the name
    std::optional<bytes> old;   // the file there before the run; none: no file
};

struct fixture {
    std::vector<planted> files;
    bytes sfx;
};

// A long run: a large compressed entry, a large stored one that needs many chunks, then many
// tiny entries, so that the signal also lands between the steps of one entry (its
// temporary file created, written, renamed). Every other entry has an old file under its name.
const fixture& long_run() {
    static const fixture f = [] {
        fixture x;
        const size_t big = FAULT_TESTS_SANITIZED ? (1u << 20) : (4u << 20);
        bytes text = kit::text_bytes(big, 11);
        x.files.push_back({sfxw::lzw_entry("BIG.TXT", text, T1), text, bytes_of("old big text\n")});
        bytes noise = kit::random_bytes(big / 2, 12);
        x.files.push_back({sfxw::stored_entry("NOISE.BIN", noise, T1 + 1), noise, std::nullopt});
        for (int i = 0; i < 200; ++i) {
            char name[16];
            snprintf(name, sizeof name, "T%03d.TXT", i);
            bytes b = bytes_of("tiny file " + std::to_string(i) + "\n");
            std::optional<bytes> old;
            if (i % 2 == 0) old = bytes_of("old " + std::to_string(i) + "\n");
            bool lzw = i % 3 == 0;
            x.files.push_back({lzw ? sfxw::lzw_entry(name, b, T1 + 2) : sfxw::stored_entry(name, b, T1 + 2), b, old});
        }
        sfxw::archive a;
        for (const planted& p : x.files) a.entries.push_back(p.entry);
        x.sfx = proc::make_sfx(a, proc::test_settings());
        return x;
    }();
    return f;
}

// Lays out a case: the self-extracting file in the scratch directory and the old files in a
// fresh subdirectory, where the run takes place. Returns that subdirectory.
std::string lay_out(const kit::scratch_dir& dir, const fixture& f, const std::string& work) {
    std::error_code ec;
    fs::remove_all(dir.file(work), ec);
    std::string cwd = dir.make_dir(work);
    if (!dir.exists("test.exe")) dir.write("test.exe", f.sfx, true);
    for (const planted& p : f.files)
        if (p.old) dir.write(work + "/" + p.entry.name, *p.old);
    return cwd;
}

// What the checks below found over a test: old files lost or changed, temporary files left.
struct damage_tally {
    int lost = 0, temps = 0;
};
damage_tally tally;

// What an interrupted (or finished) run left: every name holds its old bytes or the entry's
// bytes, nothing else is there, no temporary file, and the entries that were installed are
// a leading run of the directory. Returns the number installed, -1 when the check failed.
int check_files(const kit::scratch_dir& dir, const fixture& f, const std::string& work, const std::string& what) {
    std::set<std::string> expected;
    bool ok = true;
    int installed = 0;
    bool gap = false;
    for (const planted& p : f.files) {
        const std::string& name = p.entry.name;
        std::string rel = work + "/" + name;
        bool present = dir.exists(rel);
        bool is_new = false;
        if (present) {
            expected.insert(name);
            bytes now = dir.read(rel);
            is_new = now == p.fresh;
            bool is_old = p.old && now == *p.old;
            if (!is_new && !is_old) {
                if (p.old) ++tally.lost;
                ADD_FAILURE() << what << ": " << name << " holds neither its old bytes nor the entry's (" << now.size()
                              << " bytes)";
                ok = false;
            }
            if (is_new) {
                EXPECT_EQ(dir.mtime(rel), p.entry.mod_time) << what << ": " << name;
            }
        } else if (p.old) {
            ++tally.lost;
            ADD_FAILURE() << what << ": the old " << name << " is gone";
            ok = false;
        }
        if (is_new) {
            if (gap) {
                ADD_FAILURE() << what << ": " << name << " was installed after an entry before it was not";
                ok = false;
            }
            ++installed;
        } else {
            gap = true;
        }
    }
    for (const std::string& n : kit::list_dir(dir.file(work))) {
        if (is_temp_name(n)) {
            ++tally.temps;
            ADD_FAILURE() << what << ": temporary file " << n << " left behind ("
                          << fs::file_size(dir.file(work + "/" + n)) << " bytes)";
            ok = false;
        } else if (expected.count(n) == 0) {
            ADD_FAILURE() << what << ": unexpected file " << n;
            ok = false;
        }
    }
    return ok ? installed : -1;
}

// Each entry says "Verified." before it is installed, so the signal can fall between the
// two for at most one entry.
void expect_verified_count(const std::string& out, int installed, const std::string& what) {
    if (installed < 0) return;
    int shown = 0;
    for (size_t at = out.find("Verified.\n"); at != std::string::npos; at = out.find("Verified.\n", at + 1)) ++shown;
    EXPECT_TRUE(shown == installed || shown == installed + 1)
        << what << ": " << shown << " entries verified, " << installed << " installed";
}

void expect_terminal_restored(const proc::pty_result& p, const std::string& what) {
    EXPECT_TRUE(p.echo_before && p.icanon_before) << what;
    EXPECT_TRUE(p.echo_after) << what << ": echo left off";
    EXPECT_TRUE(p.icanon_after) << what << ": line mode left off";
}

// ---- a run with a signal after a delay ----

struct timed_run {
    proc::pty_result pty;                  // for a quiet run: the output and the status only
    bool signal_sent = false;              // the child was still running when the delay ran out
    std::chrono::microseconds elapsed{0};  // from the answer (or the start, quiet) to the end
};

[[noreturn]] void exec_in_child(const proc::run_options& opt, std::vector<char*>& argv) {
    if (chdir(opt.cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(opt.program.c_str(), argv.data());
    _exit(127);
}

// Runs the program on a fresh pseudo-terminal, started as the harness starts it, types "y"
// once the question waits for a key, and sends the signal the given delay after that, unless
// the child has ended by then (sig 0: no signal).
timed_run run_pty_after_delay(const proc::run_options& opt, std::chrono::microseconds delay, int sig) {
    using clock = std::chrono::steady_clock;
    timed_run res;
    proc::pty_child child = proc::start_on_pty(opt);
    if (child.pid < 0) return res;
    const pid_t pid = child.pid;
    const int master = child.master, slave = child.slave;
    res.pty.echo_before = child.echo_before;
    res.pty.icanon_before = child.icanon_before;

    std::string& out = res.pty.run.out;
    bool answered = false;
    clock::time_point answered_at = clock::now();
    auto deadline = answered_at + std::chrono::seconds(opt.timeout_seconds);
    int wstatus = 0;
    for (;;) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
        clock::time_point now = clock::now();
        if (now >= deadline && !res.pty.run.timed_out) {
            res.pty.run.timed_out = true;
            kill(pid, SIGKILL);
        }
        if (!answered && out.find(QUESTION) != std::string::npos) {
            struct termios mode;
            tcgetattr(slave, &mode);
            if ((mode.c_lflag & (ECHO | ICANON)) == 0) {
                (void)!::write(master, "y", 1);
                answered = true;
                answered_at = now = clock::now();
            }
        }
        if (answered && sig != 0 && !res.signal_sent && now - answered_at >= delay) {
            // The child has not been reaped, so the pid still names it; a child that has just
            // exited is a zombie, and the signal reaches nobody.
            kill(pid, sig);
            res.signal_sent = true;
        }
        // Wait for output, or until the signal is due.
        struct timespec wait = {0, 2000000};
        if (answered && sig != 0 && !res.signal_sent) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(delay - (now - answered_at));
            if (left.count() < wait.tv_nsec) wait.tv_nsec = std::max<long>(0, static_cast<long>(left.count()));
        }
        struct pollfd fd = {master, POLLIN, 0};
        if (ppoll(&fd, 1, &wait, nullptr) > 0) proc::drain(master, &out);
    }
    res.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - answered_at);
    if (WIFEXITED(wstatus)) res.pty.run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) res.pty.run.signal = WTERMSIG(wstatus);
    res.pty.steps_done = answered;
    struct termios t;
    tcgetattr(slave, &t);
    res.pty.echo_after = (t.c_lflag & ECHO) != 0;
    res.pty.icanon_after = (t.c_lflag & ICANON) != 0;
    // With the terminal side closed, the master delivers what is left and then the end.
    ::close(slave);
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) break;
        if (!proc::drain(master, &out)) break;
    }
    ::close(master);
    return res;
}

// A quiet run ("!" as its first argument) with standard input on the null device and both
// outputs into the file at out_path: the signal is sent the given delay after the start,
// unless the child has ended by then. The test sleeps meanwhile, so that the child has the
// machine to itself when the signal comes.
timed_run run_quiet_after_delay(const proc::run_options& opt, const std::string& out_path,
                                std::chrono::microseconds delay, int sig) {
    using clock = std::chrono::steady_clock;
    timed_run res;
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : opt.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return res;
    }
    if (pid == 0) {
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        exec_in_child(opt, argv);
    }
    clock::time_point started = clock::now();
    ::close(null_fd);
    ::close(out_fd);
    int wstatus = 0;
    bool ended = false;
    if (sig != 0) {
        std::this_thread::sleep_for(delay);
        ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!ended) {
            kill(pid, sig);
            res.signal_sent = true;
        }
    }
    auto deadline = started + std::chrono::seconds(opt.timeout_seconds);
    while (!ended) {
        ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        if (ended) break;
        if (clock::now() >= deadline && !res.pty.run.timed_out) {
            res.pty.run.timed_out = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    res.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - started);
    if (WIFEXITED(wstatus)) res.pty.run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) res.pty.run.signal = WTERMSIG(wstatus);
    res.pty.run.out = kit::text_of(kit::read_file(out_path));
    return res;
}

int signal_for(int k) { return k % 7 == 3 ? SIGHUP : k % 5 == 1 ? SIGTERM : SIGINT; }

const char* signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

struct delay_counts {
    int tried = 0;    // runs with a signal due
    int reached = 0;  // runs that the signal ended
};

// Sends the signal after delays spread over the length of an uninterrupted run, until the
// signal has ended the given number of runs (or three times as many runs were made). The
// length is the shortest run seen: three runs without a signal, then every run that ended
// before its signal. The delays are the fractions k times the golden ratio modulo 1 of that
// length, so that they cover it evenly however long the sweep goes and however the length
// shrinks. A run that had ended before its signal must have extracted everything; every
// other run ends with status 1.
delay_counts interrupt_after_delays(const kit::scratch_dir& dir, const fixture& f, bool terminal, int points) {
    delay_counts counts;
    std::string cwd = lay_out(dir, f, "work");
    std::vector<std::string> args;
    if (!terminal) args.push_back("!");
    proc::run_options opt = proc::sfx_options(dir.file("test.exe"), args, cwd, "");
    const int all = static_cast<int>(f.files.size());
    auto length = std::chrono::microseconds::max();
    for (int k = 0; k < 3; ++k) {
        lay_out(dir, f, "work");
        timed_run whole = terminal ? run_pty_after_delay(opt, std::chrono::microseconds(0), 0)
                                   : run_quiet_after_delay(opt, dir.file("out.txt"), std::chrono::microseconds(0), 0);
        EXPECT_FALSE(whole.pty.run.timed_out);
        EXPECT_EQ(whole.pty.run.status, 0) << "the uninterrupted run";
        EXPECT_EQ(check_files(dir, f, "work", "uninterrupted run"), all);
        if (::testing::Test::HasFailure()) return counts;
        length = std::min(length, whole.elapsed);
    }

    for (int k = 0; counts.reached < points && k < 3 * points; ++k) {
        double phase = k * 0.6180339887498949;
        phase -= static_cast<long>(phase);
        auto delay = std::chrono::microseconds(static_cast<long long>(length.count() * phase));
        int sig = signal_for(k);
        std::string what = std::string(signal_name(sig)) + " " + std::to_string(delay.count()) + " us into the run";
        lay_out(dir, f, "work");
        timed_run r = terminal ? run_pty_after_delay(opt, delay, sig)
                               : run_quiet_after_delay(opt, dir.file("out.txt"), delay, sig);
        ++counts.tried;
        EXPECT_FALSE(r.pty.run.timed_out) << what;
        int installed = check_files(dir, f, "work", what);
        if (r.pty.run.signal != 0) {
            // A quiet run is timed from its start: a signal before the program has set up its
            // handler ends it the system's way, and that is only right before any file is made.
            EXPECT_FALSE(terminal) << what << ": ended by the signal on a terminal";
            EXPECT_EQ(r.pty.run.signal, sig) << what;
            EXPECT_EQ(installed, 0) << what << ": ended by the signal after files were made";
        } else if (r.pty.run.status == 0) {
            EXPECT_EQ(installed, all) << what << ": status 0 but not everything extracted";
            length = std::min(length, r.elapsed);
        } else {
            EXPECT_EQ(r.pty.run.status, 1) << what;
            EXPECT_TRUE(r.signal_sent) << what << ": ended without the signal";
        }
        if (r.signal_sent && r.pty.run.status == 1) ++counts.reached;
        if (terminal) {
            expect_verified_count(r.pty.run.out, installed, what);
            expect_terminal_restored(r.pty, what);
        } else {
            EXPECT_EQ(r.pty.run.out, "") << what << ": quiet mode printed something";
        }
        if (::testing::Test::HasFailure()) {
            // Keep the directory as the failing run left it.
            std::error_code ec;
            fs::rename(dir.file("work"), dir.file("failed-" + std::to_string(k)), ec);
            return counts;
        }
    }
    // A sweep whose signals mostly came after the end would test little.
    EXPECT_GE(counts.reached, points / 4) << "too few runs were still going when their signal came";
    return counts;
}

class FaultInterrupt : public ::testing::Test {
protected:
    void SetUp() override {
        if (proc::wine::active()) GTEST_SKIP() << "POSIX signals and terminals: the POSIX build only";
        tally = damage_tally();
    }
};

// ---- after chosen outputs ----

// Each point is the n-th occurrence of a text in the output; the signal follows at once.
struct output_point {
    std::string text;
    int occurrence;
};

TEST_F(FaultInterrupt, AfterChosenOutputsOfALongRun) {
    const fixture& f = long_run();
    std::vector<output_point> points = {
        {"Extracting: BIG.TXT", 1}, {"%", 1}, {"%", 20}, {"Verified.", 1}, {"Extracting: NOISE.BIN", 1},
        {"Verified.", 2}, {"Extracting: T000.TXT", 1}, {"Verified.", 3}, {"Extracting: T001.TXT", 1},
        {"Verified.", 4}, {"Extracting: T050.TXT", 1}, {"Verified.", 100}, {"Extracting: T150.TXT", 1},
        {"Verified.", 170}, {"Extracting: T199.TXT", 1},
    };
    kit::scratch_dir dir;
    int tried = 0, reached = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            if (sig != SIGINT && k % 4 != 0) continue;
            std::string what = std::string(signal_name(sig)) + " after occurrence " +
                               std::to_string(points[k].occurrence) + " of \"" + points[k].text + "\"";
            std::string cwd = lay_out(dir, f, "work");
            std::vector<proc::pty_step> steps = {{QUESTION, true, "y", 0}};
            for (int n = 1; n < points[k].occurrence; ++n) steps.push_back({points[k].text, false, "", 0});
            steps.push_back({points[k].text, false, "", sig});
            proc::pty_result p = proc::run_pty(proc::sfx_options(dir.file("test.exe"), {}, cwd, ""), steps);
            ++tried;
            EXPECT_FALSE(p.run.timed_out) << what;
            // A run that ended before the last wait was met got no signal, and must be complete.
            EXPECT_TRUE(p.steps_done || p.run.status == 0) << what;
            EXPECT_EQ(p.run.signal, 0) << what;
            int installed = check_files(dir, f, "work", what);
            expect_verified_count(p.run.out, installed, what);
            // The program may finish between the last output and the signal only at the end.
            if (p.run.status == 0) {
                EXPECT_EQ(installed, static_cast<int>(f.files.size())) << what;
            } else {
                EXPECT_EQ(p.run.status, 1) << what;
                ++reached;
            }
            expect_terminal_restored(p, what);
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    printf("interrupt points after chosen outputs: %d tried, %d interrupted the run, %d old files lost or changed, "
           "%d temporary files left\n",
           tried, reached, tally.lost, tally.temps);
    RecordProperty("interrupt_points_outputs", tried);
}

// ---- after a spread of delays ----

TEST_F(FaultInterrupt, AfterASpreadOfDelaysInALongRun) {
    kit::scratch_dir dir;
    delay_counts n = interrupt_after_delays(dir, long_run(), true, TIMED_POINTS_PER_ARCHIVE);
    printf("timed interrupt points in the long run: %d tried, %d interrupted the run, %d old files lost or changed, "
           "%d temporary files left\n",
           n.tried, n.reached, tally.lost, tally.temps);
    RecordProperty("interrupt_points_timed_long", n.tried);
}

// Many tiny entries and nothing else, in quiet mode with no output to wait for: most delays
// land inside the steps around one entry's temporary file (created, written, closed, renamed).
TEST_F(FaultInterrupt, AfterASpreadOfDelaysAmongManyTinyEntries) {
    static const fixture f = [] {
        fixture x;
        for (int i = 0; i < 300; ++i) {
            char name[16];
            snprintf(name, sizeof name, "S%03d.TXT", i);
            bytes b = bytes_of(std::to_string(i) + "\n");
            std::optional<bytes> old;
            if (i % 3 != 2) old = bytes_of("was " + std::to_string(i) + "\n");
            x.files.push_back({sfxw::stored_entry(name, b, T1 + i), b, old});
        }
        sfxw::archive a;
        for (const planted& p : x.files) a.entries.push_back(p.entry);
        x.sfx = proc::make_sfx(a, proc::test_settings());
        return x;
    }();
    kit::scratch_dir dir;
    delay_counts n = interrupt_after_delays(dir, f, false, TIMED_POINTS_PER_ARCHIVE);
    printf("timed interrupt points among tiny entries: %d tried, %d interrupted the run, %d old files lost or "
           "changed, %d temporary files left\n",
           n.tried, n.reached, tally.lost, tally.temps);
    RecordProperty("interrupt_points_timed_tiny", n.tried);
}

// ---- with the decoder on several threads ----

// The environment the program was given, with ZAF_THREADS set.
std::vector<std::string> environment_with_threads(const std::string& threads) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "ZAF_THREADS=", 12) != 0) env.push_back(*e);
    env.push_back("ZAF_THREADS=" + threads);
    return env;
}

// A large compressed entry decoded on four threads shows the same text and leaves the same
// file as on one; an interrupt while it is being decoded still ends the run with status 1, no
// temporary file and the old file untouched.
TEST_F(FaultInterrupt, DuringParallelDecoding) {
    static const fixture f = [] {
        fixture x;
        bytes text = kit::text_bytes(FAULT_TESTS_SANITIZED ? (3u << 20) : (12u << 20), 21);
        x.files.push_back({sfxw::lzw_entry("PAR.TXT", text, T1), text, bytes_of("old par\n")});
        sfxw::archive a;
        for (const planted& p : x.files) a.entries.push_back(p.entry);
        x.sfx = proc::make_sfx(a, proc::test_settings());
        return x;
    }();
    kit::scratch_dir dir;
    std::string shown[2];
    for (int k = 0; k < 2; ++k) {
        std::string cwd = lay_out(dir, f, "work");
        proc::run_options opt = proc::sfx_options(dir.file("test.exe"), {}, cwd, "");
        opt.env = environment_with_threads(k == 0 ? "1" : "4");
        proc::pty_result p = proc::run_pty(opt, {{QUESTION, true, "y", 0}});
        EXPECT_EQ(p.run.status, 0);
        EXPECT_EQ(check_files(dir, f, "work", "uninterrupted run"), 1);
        shown[k] = p.run.out;
    }
    EXPECT_NE(shown[0].find("%"), std::string::npos) << "no progress shown";
    EXPECT_EQ(shown[1], shown[0]) << "four threads show other text than one";
    int reached = 0;
    for (int occurrence : {1, 2, 4, 7}) {
        for (int sig : {SIGINT, SIGTERM}) {
            std::string what = std::string(signal_name(sig)) + " after progress " + std::to_string(occurrence);
            std::string cwd = lay_out(dir, f, "work");
            proc::run_options opt = proc::sfx_options(dir.file("test.exe"), {}, cwd, "");
            opt.env = environment_with_threads("4");
            std::vector<proc::pty_step> steps = {{QUESTION, true, "y", 0}};
            for (int n = 1; n < occurrence; ++n) steps.push_back({"%", false, "", 0});
            steps.push_back({"%", false, "", sig});
            proc::pty_result p = proc::run_pty(opt, steps);
            EXPECT_FALSE(p.run.timed_out) << what;
            EXPECT_EQ(p.run.signal, 0) << what;
            int installed = check_files(dir, f, "work", what);
            // A signal that lands once the entry is verified may be handled only after its
            // file is installed (the install is held against interrupts): the run then ends
            // as interrupted with the whole new file in place, never with a part of it.
            expect_verified_count(p.run.out, installed, what);
            if (p.run.status == 0) {
                EXPECT_EQ(installed, 1) << what;
            } else {
                EXPECT_EQ(p.run.status, 1) << what;
                if (installed == 0) ++reached;
            }
            expect_terminal_restored(p, what);
        }
    }
    EXPECT_GT(reached, 0) << "every run ended before its signal";
}

// ---- at the two questions ----

struct question_case {
    const char* name;
    bool at_overwrite;  // else at "Continue (y,N) ? "
    bool key_mode;      // wait until the program reads the key; else only until the text shows
    std::string keys;   // typed instead of a signal (Ctrl-C through the terminal)
    int signal;
};

void PrintTo(const question_case& c, std::ostream* os) { *os << c.name; }

class FaultInterruptAtQuestion : public ::testing::TestWithParam<question_case> {
protected:
    void SetUp() override {
        if (proc::wine::active()) GTEST_SKIP() << "POSIX signals and terminals: the POSIX build only";
    }
};

// GOOD.TXT is verified and replaces its old file before BAD.TXT, a corrupted entry over an
// old file, asks its question; LATER.TXT would follow.
const fixture& question_fixture() {
    static const fixture f = [] {
        fixture x;
        bytes good = bytes_of("good new contents\n");
        x.files.push_back({sfxw::stored_entry("GOOD.TXT", good, T1), good, bytes_of("good old\n")});
        bytes bad = kit::text_bytes(3000, 4);
        sfxw::entry e = sfxw::lzw_entry("BAD.TXT", bad, T1);
        e.crc ^= 0x0100;
        x.files.push_back({e, bad, bytes_of("bad old\n")});
        bytes later = bytes_of("later\n");
        x.files.push_back({sfxw::stored_entry("LATER.TXT", later, T1), later, bytes_of("later old\n")});
        sfxw::archive a;
        for (const planted& p : x.files) a.entries.push_back(p.entry);
        x.sfx = proc::make_sfx(a, proc::test_settings());
        return x;
    }();
    return f;
}

TEST_P(FaultInterruptAtQuestion, EndsWithStatusOneAndTouchesNothingMore) {
    const question_case& c = GetParam();
    const fixture& f = question_fixture();
    kit::scratch_dir dir;
    std::string cwd = lay_out(dir, f, "work");
    std::vector<proc::pty_step> steps;
    if (c.at_overwrite) {
        steps.push_back({QUESTION, true, "y", 0});
        steps.push_back({OVERWRITE_Q, c.key_mode, c.keys, c.signal});
    } else {
        steps.push_back({QUESTION, c.key_mode, c.keys, c.signal});
    }
    proc::pty_result p = proc::run_pty(proc::sfx_options(dir.file("test.exe"), {}, cwd, ""), steps);
    ASSERT_FALSE(p.run.timed_out);
    EXPECT_TRUE(p.steps_done);
    EXPECT_EQ(p.run.signal, 0);
    EXPECT_EQ(p.run.status, 1);
    // Before the overwrite question GOOD.TXT was finished; nothing else changes.
    EXPECT_EQ(check_files(dir, f, "work", c.name), c.at_overwrite ? 1 : 0);
    EXPECT_TRUE(dir.read("work/BAD.TXT") == *f.files[1].old);
    expect_terminal_restored(p, c.name);
}

const question_case kQuestionCases[] = {
    {"ContinueSigintWhileReading", false, true, "", SIGINT},
    {"ContinueSigtermWhileReading", false, true, "", SIGTERM},
    {"ContinueSighupWhileReading", false, true, "", SIGHUP},
    {"ContinueCtrlCKey", false, true, "\x03", 0},
    {"ContinueSigintAsItShows", false, false, "", SIGINT},
    {"ContinueSighupAsItShows", false, false, "", SIGHUP},
    {"OverwriteSigintWhileReading", true, true, "", SIGINT},
    {"OverwriteSigtermWhileReading", true, true, "", SIGTERM},
    {"OverwriteSighupWhileReading", true, true, "", SIGHUP},
    {"OverwriteCtrlCKey", true, true, "\x03", 0},
    {"OverwriteSigintAsItShows", true, false, "", SIGINT},
    {"OverwriteSigtermAsItShows", true, false, "", SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Questions, FaultInterruptAtQuestion, ::testing::ValuesIn(kQuestionCases),
                         [](const ::testing::TestParamInfo<question_case>& info) { return info.param.name; });

}  // namespace
