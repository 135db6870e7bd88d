// The arena's sizing and its stack-order blocks, and the temporary name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/memory.h"

namespace {

// Table rows drive the two calculations, buffer size from page count and file name from number,
// while the arena tests share a fixture that swaps the global arena for a 100-byte buffer. Each
// arena test starts with nothing used and checks returned addresses together with the used count,
// because a block begins where the count stood before the call.
struct pages_case {
    int pages;
    int kb;
};

void PrintTo(const pages_case& c, std::ostream* os) { *os << c.pages << " pages"; }

class IoBufferSize : public ::testing::TestWithParam<pages_case> {};

TEST_P(IoBufferSize, FollowsTheArenaSize) {
    // The rows fit 2 * pages - 22.5, cut toward zero and capped at 63: 42 pages give 61.5, so 61;
    // 44 give 65.5, so 63; 2 give -18.5, so -18.
    EXPECT_EQ(io_buffer_kb_for_pages(GetParam().pages), GetParam().kb);
}

// Below 2 KB means out of memory: 12 pages and fewer end the run.
INSTANTIATE_TEST_SUITE_P(Pages, IoBufferSize,
                         ::testing::Values(pages_case{63, 63}, pages_case{44, 63}, pages_case{43, 63},
                                           pages_case{42, 61}, pages_case{14, 5}, pages_case{13, 3},
                                           pages_case{12, 1}, pages_case{2, -18}),
                         [](const ::testing::TestParamInfo<pages_case>& info) {
                             // Named by pages, since kb repeats 63 and test names allow no minus
                             // sign.
                             return "Pages" + std::to_string(info.param.pages);
                         });

// Points the arena at a buffer of the test's own for the test's duration.
class Arena : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = arena;
        arena = {buffer_, sizeof buffer_, 0};
    }
    // Runs even after a failed ASSERT, so the global never keeps pointing into a destroyed
    // fixture.
    void TearDown() override { arena = saved_; }
    uint8_t buffer_[100] = {};
    arena_state saved_{};
};

TEST_F(Arena, ExactFitIsGiven) {
    EXPECT_EQ(arena_alloc(arena, 100), buffer_);
    EXPECT_EQ(arena.used, 100u);
}

TEST_F(Arena, OneByteMoreIsRefusedAndLeavesTheArena) {
    ASSERT_EQ(arena_alloc(arena, 60), buffer_);
    // 60 + 41 is one over 100; the count must stay at 60 for the next 40 to fit exactly.
    EXPECT_EQ(arena_alloc(arena, 41), nullptr);
    EXPECT_EQ(arena.used, 60u);
    EXPECT_EQ(arena_alloc(arena, 40), buffer_ + 60);
    EXPECT_EQ(arena_alloc(arena, 1), nullptr);
    EXPECT_EQ(arena.used, 100u);
}

TEST_F(Arena, LargestRequestOnAnEmptySmallArenaIsRefused) {
    EXPECT_EQ(arena_alloc(arena, 65535), nullptr);
    EXPECT_EQ(arena.used, 0u);
}

TEST_F(Arena, NestedPairsComeBackInReverseOrder) {
    uint8_t* a = arena_alloc(arena, 10);
    uint8_t* b = arena_alloc(arena, 20);
    EXPECT_EQ(a, buffer_);
    EXPECT_EQ(b, buffer_ + 10);
    // Release takes a size, not a pointer, so blocks must go back last first with the sizes they
    // were requested with.
    arena_release(arena, 20);
    EXPECT_EQ(arena.used, 10u);
    // The block given back is handed out again at the same place.
    EXPECT_EQ(arena_alloc(arena, 30), buffer_ + 10);
    arena_release(arena, 30);
    arena_release(arena, 10);
    EXPECT_EQ(arena.used, 0u);
    EXPECT_EQ(arena_alloc(arena, 5), buffer_);
}

struct name_case {
    uint16_t n;
    const char* name;
};

void PrintTo(const name_case& c, std::ostream* os) { *os << "number " << c.n; }

class TempName : public ::testing::TestWithParam<name_case> {};

TEST_P(TempName, IsDollarSevenDigitsDotZaf) {
    char out[13];
    // With no zero byte beforehand, the terminator after the 12 characters must come from
    // format_temp_name.
    memset(out, 'x', sizeof out);
    format_temp_name(GetParam().n, out);
    EXPECT_STREQ(out, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Numbers, TempName,
                         ::testing::Values(name_case{0, "$0000000.ZAF"}, name_case{3106, "$0003106.ZAF"},
                                           name_case{15203, "$0015203.ZAF"}, name_case{65535, "$0065535.ZAF"}),
                         [](const ::testing::TestParamInfo<name_case>& info) {
                             return "N" + std::to_string(info.param.n);
                         });

}  // namespace
