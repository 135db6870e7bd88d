// What the fuzz targets share: running the program's code in-process with every exit of the
// run turned into an exception, putting the program's global state back between runs, and
// files held in memory.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fuzzkit {

// Thrown by the exit hook: the run ended with this status.
struct run_ended {
    int status;
};

// What run_to_exit gives when the code returned instead of ending the run.
constexpr int RETURNED = -1000;

// Makes every exit of the program throw run_ended, and keeps the program's interrupt handler
// off the timer signal, on which libFuzzer checks its time limit while a run goes on (the
// program would take it for a request to end). Safe to call more than once.
void install_run_hooks();

// Runs fn and gives the status it ended the run with, or RETURNED.
template <class F>
int run_to_exit(F fn) {
    try {
        fn();
        return RETURNED;
    } catch (const run_ended& e) {
        return e.status;
    }
}

// The program installs its own handlers at start-up for every signal that would end it
// (the timer and user signals included), ignores some others and may leave signals blocked
// when a run ends while it holds them off. The fuzzer needs its own handlers and mask back
// afterwards: it is stopped with SIGINT and SIGTERM, and its timeout check runs on SIGALRM.
struct saved_signals {
    bool saved[NSIG];
    struct sigaction act[NSIG];
    sigset_t mask;
};
void save_signals(saved_signals* s);
void restore_signals(const saved_signals& s);

// An anonymous file in memory, and a path that opens it anew (with its own position).
int memory_file(const char* name);
void set_contents(int fd, const uint8_t* data, size_t size);
std::vector<uint8_t> contents(int fd);
std::string path_of(int fd);

// Puts back the state one run of the program leaves behind: the totals, the directory, the
// own file's handle (closed) and the channels. The working memory (the channels' buffers
// among it) and the streams are left as they are.
void reset_run_state();

// Gives back what startup took (the directory table, the arena, the null stream) and points
// the message streams at the standard ones again, so that the next run can call startup.
void release_startup();

// The open file descriptors of the process.
std::set<int> open_descriptors();

}  // namespace fuzzkit
