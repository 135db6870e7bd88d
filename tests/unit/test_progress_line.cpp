// create's progress line on a clock of the test's own: drawn at once for the first file, then
// at most four times a second whether files begin or bytes are read; the percentage moves with
// the bytes of a file, never back, and stops short of 100 % until the last file is done; the
// line is wiped to its own width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progress_line.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// The draws in what was written: each "\rPacking ..." up to the next carriage return.
std::vector<std::string> draws(const std::string& err) {
    std::vector<std::string> out;
    for (size_t at = err.find("\rPacking"); at != std::string::npos; at = err.find("\rPacking", at + 1))
        out.push_back(err.substr(at + 1, err.find('\r', at + 1) - at - 1));
    return out;
}

progress_line shown_line() {
    set_progress_clock(fake_clock);
    progress_line p;
    p.shown = true;
    return p;
}

struct step {
    int64_t at_ms;
    enum { BEGIN, READ, CLEAR } what;
    int64_t bytes;  // BEGIN: the file's size (its index counts up); READ: bytes read so far
};

struct progress_case {
    const char* label;
    int64_t total;
    size_t files;
    std::vector<step> steps;
    std::vector<std::string> drawn;  // every draw, in order
};

std::vector<progress_case> progress_cases() {
    const int64_t MB = 1 << 20;
    return {
        {"BytesMoveTheLineWithinAFile", 100 * MB, 1,
         {{0, step::BEGIN, 100 * MB}, {100, step::READ, 10 * MB}, {300, step::READ, 30 * MB},
          {400, step::READ, 50 * MB}, {600, step::READ, 70 * MB}, {900, step::READ, 100 * MB}},
         {"Packing   0%  (1 of 1) BIG.BIN     ", "Packing  30%  (1 of 1) BIG.BIN     ",
          "Packing  70%  (1 of 1) BIG.BIN     ", "Packing  99%  (1 of 1) BIG.BIN     "}},
        {"AtMostFourDrawsASecond", 1000, 1,
         {{0, step::BEGIN, 1000}, {10, step::READ, 100}, {20, step::READ, 200}, {249, step::READ, 300},
          {250, step::READ, 400}, {260, step::READ, 500}, {499, step::READ, 600}, {750, step::READ, 700}},
         {"Packing   0%  (1 of 1) BIG.BIN     ", "Packing  40%  (1 of 1) BIG.BIN     ",
          "Packing  70%  (1 of 1) BIG.BIN     "}},
        {"FilesBegunTooSoonAreNotDrawn", 300, 3,
         {{0, step::BEGIN, 100}, {50, step::BEGIN, 100}, {100, step::BEGIN, 100}, {350, step::READ, 50}},
         {"Packing   0%  (1 of 3) BIG.BIN     ", "Packing  83%  (3 of 3) BIG.BIN     "}},
        {"ASecondReadingDoesNotGoBack", 1000, 1,
         {{0, step::BEGIN, 1000}, {300, step::READ, 600}, {600, step::READ, 100}, {900, step::READ, 700}},
         {"Packing   0%  (1 of 1) BIG.BIN     ", "Packing  60%  (1 of 1) BIG.BIN     ",
          "Packing  70%  (1 of 1) BIG.BIN     "}},
        {"SamePercentNotDrawnAgainButAfterAWipe", 1000, 1,
         {{0, step::BEGIN, 1000}, {300, step::READ, 1}, {600, step::CLEAR, 0}, {900, step::READ, 2}},
         {"Packing   0%  (1 of 1) BIG.BIN     ", "Packing   0%  (1 of 1) BIG.BIN     "}},
    };
}

class ProgressLine : public ::testing::TestWithParam<progress_case> {};

TEST_P(ProgressLine, DrawsWhatTheBytesSayAtMostFourTimesASecond) {
    const progress_case& c = GetParam();
    progress_line p = shown_line();
    size_t index = 0;
    int64_t done = 0, size = 0;
    testing::internal::CaptureStderr();
    for (const step& s : c.steps) {
        fake_now = s.at_ms;
        if (s.what == step::BEGIN) {
            done += size;
            size = s.bytes;
            show_progress(&p, done, c.total, ++index, c.files, "BIG.BIN", size);
        } else if (s.what == step::READ) {
            progress_read(&p, s.bytes);
        } else {
            clear_progress(&p);
        }
    }
    std::string err = testing::internal::GetCapturedStderr();
    set_progress_clock(nullptr);
    EXPECT_EQ(draws(err), c.drawn) << err;
}

INSTANTIATE_TEST_SUITE_P(Steps, ProgressLine, ::testing::ValuesIn(progress_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ProgressLine, WipedToItsOwnWidthAndNotShownWhenNotWanted) {
    progress_line p = shown_line();
    fake_now = 0;
    testing::internal::CaptureStderr();
    show_progress(&p, 0, 100, 1, 2, "A.TXT", 50);
    clear_progress(&p);
    clear_progress(&p);  // wiped already: nothing more
    std::string err = testing::internal::GetCapturedStderr();
    std::string line = "\rPacking   0%  (1 of 2) A.TXT       ";
    EXPECT_EQ(err, line + "\r" + std::string(line.size() - 1, ' ') + "\r");

    progress_line hidden;
    testing::internal::CaptureStderr();
    show_progress(&hidden, 0, 100, 1, 1, "A.TXT", 100);
    progress_read(&hidden, 50);
    clear_progress(&hidden);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    set_progress_clock(nullptr);
}

}  // namespace
