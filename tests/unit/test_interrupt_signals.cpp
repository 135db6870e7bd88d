// The signals the interrupt handler takes: every one that would end the process, the timer
// signal included, unless the test seam leaves the timer signal to the handler it had (as the
// fuzz targets need, whose fuzzer checks its time limit on it). Each case runs in a child
// process, so the handlers never reach other tests.
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <cstdlib>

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

}  // namespace
