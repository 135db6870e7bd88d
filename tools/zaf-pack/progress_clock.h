// The clock that the tool's progress displays are drawn by (create's line, the percentage of
// an entry being extracted or tested), so that tests can run them on a clock of their own.
#pragma once

#include <cstdint>

// Milliseconds from some fixed point: the system's steady clock, or the test's.
int64_t progress_now_ms();

// For tests: the clock the displays are drawn by (nullptr: the system's steady clock).
void set_progress_clock(int64_t (*clock_ms)());
