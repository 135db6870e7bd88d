// The progress displays' clock.
#include "progress_clock.h"

#include <chrono>

namespace {

// nullptr stands for the steady clock. progress_now_ms looks here at every call, so a change takes
// effect from the next reading.
int64_t (*test_clock)() = nullptr;

}  // namespace

int64_t progress_now_ms() {
    if (test_clock != nullptr) return test_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void set_progress_clock(int64_t (*clock_ms)()) { test_clock = clock_ms; }
