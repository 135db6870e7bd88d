// The exit status from the totals of error and warning codes.
#include <gtest/gtest.h>

#include <ostream>

#include "base/report.h"

namespace {

// Each row pairs a total of error codes and a total of warning codes with the status expected from
// exit_status_from. The rows become separate tests that share one body, so a new case needs only a
// new row.
struct status_case {
    const char* name;
    int16_t errors;
    int16_t warnings;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the row as
// raw bytes.
void PrintTo(const status_case& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public ::testing::TestWithParam<status_case> {};

TEST_P(ExitStatus, FollowsTheTotals) {
    const status_case& c = GetParam();
    EXPECT_EQ(exit_status_from(c.errors, c.warnings), c.expected);
}

// A nonzero error total decides alone: 43 with warnings of 142 stays 43. Totals up to 79 pass
// through; from 80 errors give 2 and warnings 3, so 43 + 43 = 86 gives 2 and 66 + 71 = 137 gives
// 3.
const status_case kStatusCases[] = {
    {"CleanRun", 0, 0, 0},
    {"OneCantCreateTemp", 41, 0, 41},
    {"OneCantSeek", 42, 0, 42},
    {"OneCorruptedFile", 43, 0, 43},
    {"TwoCorruptedFiles", 86, 0, 2},
    {"CorruptedAndCantCreate", 43 + 41, 0, 2},
    {"OneCorruptedFileAndTwoIgnoredEntries", 43, 71 + 71, 43},
    {"OneCorruptedFileAndOneWarning", 43, 66, 43},
    {"OneIgnoredEntry", 0, 71, 71},
    {"OneShortDirectory", 0, 70, 70},
    {"OneUnknownMethod", 0, 66, 66},
    {"OneUnexpectedEof", 0, 72, 72},
    {"UnknownMethodAndIgnoredEntry", 0, 66 + 71, 3},
    {"IgnoredEntryAndShortDirectory", 0, 71 + 70, 3},
    {"ErrorsAt79StayAsTheyAre", 79, 0, 79},
    {"ErrorsAt80BecomeTwo", 80, 0, 2},
    {"WarningsAt79StayAsTheyAre", 0, 79, 79},
    {"WarningsAt80BecomeThree", 0, 80, 3},
    {"LargestErrorTotal", 12900, 21670, 2},
    {"LargestWarningTotal", 0, 21670, 3},
};

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Totals, ExitStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<status_case>& info) { return info.param.name; });

}  // namespace
