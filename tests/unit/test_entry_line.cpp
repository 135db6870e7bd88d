// An entry's line of extract and test on a clock of the test's own: the head at once, the
// outcome always ending the line; on a terminal one percentage after the head, first a quarter
// of a second after the entry began, then at most four times a second and only when it
// changed, wiped before the outcome; nothing of it where the stream is no terminal. A
// transient line (-O) is the percentage's alone and is wiped, never finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/files.h"
#include "entry_line.h"
#include "progress_clock.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

struct tick {
    int64_t at_ms;
    int percent;
};

struct line_case {
    const char* label;
    bool terminal;
    std::vector<tick> ticks;  // after the head, which is written at 0 ms
    std::string written;      // all of it, the head and the outcome included
};

const std::string HEAD = "Extracting: BIG.TXT       ";
const std::string ERASE = "\b\b\b\b    \b\b\b\b";

std::vector<line_case> line_cases() {
    return {
        {"NoPercentageWhereNoTerminal", false, {{300, 10}, {600, 20}, {900, 30}}, HEAD + "verified\n"},
        {"NoPercentageWithinTheFirstQuarterSecond", true, {{0, 5}, {100, 30}, {249, 60}}, HEAD + "verified\n"},
        {"FirstAfterAQuarterSecondThenAtMostFourASecond", true,
         {{100, 1}, {250, 2}, {300, 3}, {499, 4}, {500, 5}, {600, 6}, {760, 7}},
         HEAD + "  2%" + "\b\b\b\b  5%" + "\b\b\b\b  7%" + ERASE + "verified\n"},
        {"DrawnOnlyWhenItChanged", true, {{300, 10}, {600, 10}, {900, 10}, {1200, 11}},
         HEAD + " 10%" + "\b\b\b\b 11%" + ERASE + "verified\n"},
        {"AnUnchangedPercentageDoesNotCountAsADraw", true, {{300, 10}, {400, 10}, {560, 12}},
         HEAD + " 10%" + "\b\b\b\b 12%" + ERASE + "verified\n"},
        {"KeptWithinFourColumns", true, {{300, -3}, {600, 250}}, HEAD + "  0%" + "\b\b\b\b100%" + ERASE + "verified\n"},
    };
}

class EntryLine : public ::testing::TestWithParam<line_case> {};

TEST_P(EntryLine, DrawsAtMostFourTimesASecondAndAlwaysEnds) {
    const line_case& c = GetParam();
    set_progress_clock(fake_clock);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    entry_line l;
    l.stream = f;
    l.handle = -1;
    l.percentages = c.terminal;
    fake_now = 0;
    begin_line(&l, HEAD);
    for (const tick& t : c.ticks) {
        fake_now = t.at_ms;
        line_progress(&l, t.percent);
    }
    finish_line(&l, "verified");
    finish_line(&l, "again");  // ended already: nothing more
    line_progress(&l, 99);     // nor between entries
    EXPECT_EQ(kit::stream_text(f), c.written);
    fclose(f);
    set_progress_clock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ticks, EntryLine, ::testing::ValuesIn(line_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The clock starts again with each entry: the second entry's first percentage waits its own
// quarter of a second.
TEST(EntryLine, EachEntryWaitsItsOwnQuarterSecond) {
    set_progress_clock(fake_clock);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    entry_line l;
    l.stream = f;
    l.percentages = true;
    fake_now = 0;
    begin_line(&l, "A  ");
    fake_now = 400;
    line_progress(&l, 50);
    finish_line(&l, "OK");
    begin_line(&l, "B  ");
    fake_now = 500;
    line_progress(&l, 60);
    fake_now = 650;
    line_progress(&l, 70);
    finish_line(&l, "OK");
    EXPECT_EQ(kit::stream_text(f), "A   50%" + ERASE + "OK\nB   70%" + ERASE + "OK\n");
    fclose(f);
    set_progress_clock(nullptr);
}

// A transient line: nothing until a percentage is drawn, each draw the whole line over itself,
// wiped to its width at the end; nothing at all where the stream is no terminal.
TEST(EntryLine, TransientLineIsWipedNeverFinished) {
    set_progress_clock(fake_clock);
    for (bool terminal : {true, false}) {
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        entry_line l;
        l.stream = f;
        l.percentages = terminal;
        l.transient = true;
        fake_now = 0;
        begin_line(&l, "Extracting: A.TXT         ");
        fake_now = 300;
        line_progress(&l, 40);
        fake_now = 600;
        line_progress(&l, 80);
        finish_line(&l, "verified");
        begin_line(&l, "Extracting: B.TXT         ");
        fake_now = 700;
        line_progress(&l, 10);  // too soon after B began
        finish_line(&l, "verified");
        std::string drawn = "\rExtracting: A.TXT          40%\rExtracting: A.TXT          80%";
        EXPECT_EQ(kit::stream_text(f), terminal ? drawn + "\r" + std::string(30, ' ') + "\r" : "") << terminal;
        fclose(f);
    }
    set_progress_clock(nullptr);
}

}  // namespace
