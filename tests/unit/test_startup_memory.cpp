// Start-up when memory or the null device cannot be had, through the platform layer's test
// seams. Every case runs start-up in a child process, so the caps never reach other tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "driver/driver.h"
#include "platform/platform.h"

namespace {

constexpr size_t PAGE = 4096;

// A cap of 0 means no cap, as the AmpleMemory case shows. The far cap limits each block and not
// their sum: with 13 pages the arena still gets all 53248 bytes beside the directory table.
struct failure_case {
    const char* name;
    size_t near_cap;
    size_t far_cap;
    bool fail_null;
    bool quiet;
    int status;
    const char* err;  // the whole of standard error
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class StartupFailure : public ::testing::TestWithParam<failure_case> {};

// The caps must be set before startup, which takes the memory. Standard error is compared whole,
// so an extra message fails the case, and a quiet run must print nothing yet keep its status.
TEST_P(StartupFailure, EndsTheRunWithItsStatus) {
    const failure_case& c = GetParam();
    EXPECT_EXIT(
        {
            plat::test_set_memory_caps(c.near_cap, c.far_cap);
            plat::test_fail_null_device(c.fail_null);
            startup(c.quiet);
        },
        ::testing::ExitedWithCode(c.status), ::testing::Eq(std::string(c.err)));
}

// The sizes sit at the limits: a near heap of 20 bytes fails where 21 is enough, and the table
// needs 10200. One byte under 13 pages counts as 12, which gives buffers of 1 KB, below the least
// of 2. A far cap of exactly 10200 admits the table but leaves an arena of only 2 pages.
const failure_case kFailureCases[] = {
    {"NearHeapOf20BytesLeavesNoReservation", 20, 0, false, false, 20, "ERROR: Out of memory\n"},
    {"NearHeapOf1Byte", 1, 0, false, false, 20, "ERROR: Out of memory\n"},
    {"FarBlocksBelowDirectoryTable", 0, 10199, false, false, 20, "ERROR: Out of memory\n"},
    {"ArenaOf12Pages", 0, 12 * PAGE, false, false, 20, "ERROR: Out of memory\n"},
    {"ArenaJustUnder13Pages", 0, 13 * PAGE - 1, false, false, 20, "ERROR: Out of memory\n"},
    {"FarBlocksOfExactlyTheTable", 0, 10200, false, false, 20, "ERROR: Out of memory\n"},
    {"ArenaOf2Pages", 0, 2 * PAGE, false, false, 20, "ERROR: Out of memory\n"},
    {"ArenaBelow2Pages", 0, PAGE, false, false, 20, "ERROR: Out of memory\n"},
    {"QuietArenaOf12Pages", 0, 12 * PAGE, false, true, 20, ""},
    {"QuietFarBlocksBelowDirectoryTable", 0, 10199, false, true, 20, ""},
    {"NullDeviceFails", 0, 0, true, false, 23, "ERROR: Can't open NULL output channel\n"},
    {"QuietNullDeviceFails", 0, 0, true, true, 23, ""},
    // The null device is opened first: its failure wins over a memory shortage.
    {"NullDeviceFailsBeforeMemoryIsTaken", 20, 10, true, false, 23, "ERROR: Can't open NULL output channel\n"},
};

INSTANTIATE_TEST_SUITE_P(Seams, StartupFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<failure_case>& info) { return info.param.name; });

// A run that ends for a small arena has taken directory_table and made temp_path already.
void report_state_and_exit(int status) {
    fprintf(stderr, "status %d, table %s, temp %s\n", status, directory_table ? "taken" : "missing", temp_path);
    // _exit neither flushes the stdio streams nor runs exit handlers, so the text has to be out
    // before it.
    fflush(stderr);
    _exit(status);
}

// The hook replaces the normal end and reports the globals as they stand at that moment, after the
// error message. The name's number has 16 bits and so at most five digits, which is why the
// pattern fixes the first two of seven as zeros.
TEST(StartupFailure, SmallArenaEndsAfterTableAndTempName) {
    EXPECT_EXIT(
        {
            plat::test_set_memory_caps(0, 12 * PAGE);
            plat::test_set_exit_hook(report_state_and_exit);
            startup(false);
        },
        ::testing::ExitedWithCode(20),
        ::testing::MatchesRegex("ERROR: Out of memory\nstatus 20, table taken, temp \\$00[0-9]{5}\\.ZAF\n"));
}

struct success_case {
    const char* name;
    size_t near_cap;
    size_t far_cap;
    const char* state;  // what start-up leaves: io_buffer_size, arena size, bytes left free
};

void PrintTo(const success_case& c, std::ostream* os) { *os << c.name; }

class StartupSuccess : public ::testing::TestWithParam<success_case> {};

// Status 0 can only come from the _exit after startup returns; a failing start-up would end the
// child earlier with its own status.
TEST_P(StartupSuccess, SizesTheBuffersFromTheArena) {
    const success_case& c = GetParam();
    EXPECT_EXIT(
        {
            plat::test_set_memory_caps(c.near_cap, c.far_cap);
            startup(false);
            fprintf(stderr, "buffers %u, arena %u, free %u\n", io_buffer_size, arena.size, arena.size - arena.used);
            fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq(std::string(c.state)));
}

// Two buffers come out of the arena, and the rest is free. For 42 pages that is 172032 - 2 * 62464
// = 47104; the 100 extra bytes of the cap are lost to rounding down to whole pages. From 43 pages
// on the buffers stay at 63 KB, so a larger arena only adds free bytes.
const success_case kSuccessCases[] = {
    {"AmpleMemory", 0, 0, "buffers 64512, arena 258048, free 129024\n"},
    {"Arena43Pages", 0, 43 * PAGE, "buffers 64512, arena 176128, free 47104\n"},
    {"Arena42Pages", 0, 42 * PAGE + 100, "buffers 62464, arena 172032, free 47104\n"},
    {"Arena13Pages", 0, 13 * PAGE, "buffers 3072, arena 53248, free 47104\n"},
    {"NearHeapOf21BytesIsEnough", 21, 0, "buffers 64512, arena 258048, free 129024\n"},
};

INSTANTIATE_TEST_SUITE_P(Seams, StartupSuccess, ::testing::ValuesIn(kSuccessCases),
                         [](const ::testing::TestParamInfo<success_case>& info) { return info.param.name; });

}  // namespace
