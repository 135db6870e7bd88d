// The signals the interrupt handler takes: every one that would end the process, the timer
// signal included, unless the test seam leaves the timer signal to the handler it had (as the
// fuzz targets need, whose fuzzer checks its time limit on it). Each case runs in a child
// process, so the handlers never reach other tests.
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "base/report.h"
#include "kit/scratch.h"
#include "platform/platform.h"

namespace {

void marker_handler(int) {}
void interrupt_handler() {}

bool has_marker(int sig) {
    struct sigaction now;
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == marker_handler;
}

struct signal_case {
    const char* name;
    bool leave_timer;
    int sig;
    bool taken;
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class InterruptSignals : public ::testing::TestWithParam<signal_case> {};

TEST_P(InterruptSignals, TakesEveryEndingSignalUnlessTheSeamLeavesTheTimer) {
    const signal_case& c = GetParam();
    EXPECT_EXIT(
        {
            struct sigaction marker {};
            marker.sa_handler = marker_handler;
            sigaction(c.sig, &marker, nullptr);
            plat::test_leave_timer_signal(c.leave_timer);
            plat::install_interrupt(interrupt_handler);
            exit(has_marker(c.sig) ? 10 : 11);
        },
        ::testing::ExitedWithCode(c.taken ? 11 : 10), "");
}

const signal_case kSignalCases[] = {
    {"TimerTaken", false, SIGALRM, true},
    {"TimerLeftBySeam", true, SIGALRM, false},
    {"InterruptTakenWithSeam", true, SIGINT, true},
    {"UserSignalTakenWithSeam", true, SIGUSR1, true},
    {"ProfilingTimerTakenWithSeam", true, SIGPROF, true},
};

INSTANTIATE_TEST_SUITE_P(Seam, InterruptSignals, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<signal_case>& info) { return info.param.name; });

// The one interrupt handler, set up the stub's way and the tool's: each ends with its own
// status, and deletes the open temporary file of the entry being extracted and, for the tool,
// its own output in the making. The signal is raised in a child, after the files are made.
struct plan_case {
    const char* name;
    int status;          // set with set_interrupt_status; 0: left as it is (the stub's)
    bool other_file;     // a file of the caller's own to delete
    int sig;
    int want_status;
};

void PrintTo(const plan_case& c, std::ostream* os) { *os << c.name; }

class InterruptPlan : public ::testing::TestWithParam<plan_case> {};

TEST_P(InterruptPlan, DeletesTheFilesAndEndsWithItsStatus) {
    const plan_case& c = GetParam();
    kit::scratch_dir dir;
    const std::string temp = dir.file("$0001234.ZAF"), other = dir.file(".OUT.EXE.zaf-pack-0");
    dir.write("KEEP.TXT", {1});
    EXPECT_EXIT(
        {
            snprintf(temp_path, sizeof temp_path, "%s", "$0001234.ZAF");
            if (chdir(dir.path().c_str()) != 0) _exit(90);
            int h = open(temp_path, O_WRONLY | O_CREAT | O_EXCL, 0644);
            int o = c.other_file ? open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) : 0;
            if (h < 0 || o < 0) _exit(91);
            cleanup_handle = h;
            if (c.status != 0) set_interrupt_status(c.status);
            if (c.other_file) set_interrupt_other_file(other.c_str());
            plat::install_interrupt(on_interrupt);
            raise(c.sig);
            _exit(92);  // the handler never returns
        },
        ::testing::ExitedWithCode(c.want_status), "");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"KEEP.TXT"});
}

const plan_case kPlanCases[] = {
    {"StubOnCtrlC", 0, false, SIGINT, 1},
    {"StubOnTerminate", 0, false, SIGTERM, 1},
    {"ToolOnCtrlC", 130, true, SIGINT, 130},
    {"ToolOnHangUp", 130, true, SIGHUP, 130},
};

INSTANTIATE_TEST_SUITE_P(Plans, InterruptPlan, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<plan_case>& info) { return info.param.name; });

}  // namespace
