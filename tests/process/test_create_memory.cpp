// zaf-pack create stays within its 32 MiB on an input of many pieces: the pieces' buffers and
// outputs are taken and given back by different threads, one after another, for as long as
// the input lasts, and memory that the C library keeps back from them must not pile up.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "piece_stream.h"
#include "process/harness.h"
#include "process/wine_mode.h"

namespace {

using proc::bytes;
using proc::run_result;
using kit::scratch_dir;

constexpr uint64_t BOUND_KIB = 32 * 1024;

// Lines of words drawn at random from a small vocabulary, with numbers in them: text that
// compresses well, so that the pieces done before the oldest keep their outputs apart and
// give their buffers back.
bytes lines_of_text(size_t n, uint32_t seed) {
    static const char* const words[] = {"the ",   "request ", "served ", "from ",  "cache ", "in ",
                                        "ms, ",   "user ",    "session ", "opened ", "closed ", "for "};
    std::mt19937 gen(seed);
    bytes out;
    out.reserve(n);
    while (out.size() < n) {
        for (int w = 0; w < 9; ++w) {
            const char* word = words[gen() % 12];
            out.insert(out.end(), word, word + std::char_traits<char>::length(word));
        }
        std::string number = std::to_string(gen() % 100000) + "\n";
        out.insert(out.end(), number.begin(), number.end());
    }
    out.resize(n);
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// 96 pieces at -j 8: 29,780 KiB at --fast and 30,868 at the default; before the blocks were
// mapped on their own, 33,452 to 35,132 KiB.
TEST(CreateMemory, ManyPiecesStayWithinTheBound) {
    if (SANITIZED) GTEST_SKIP() << "the address sanitizer's own memory is counted too";
    if (proc::wine::pack_is_windows()) GTEST_SKIP() << "wine's own memory is counted too";
    scratch_dir dir;
    dir.write("BIG.TXT", lines_of_text(96 * lzwc::PIECE_SIZE, 11));
    for (const char* level : {"--fast", "-6"}) {
        run_result made = proc::run_pack({"create", "OUT.EXE", "BIG.TXT", "-j", "8", level}, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_GT(made.peak_kib, 0u);
        EXPECT_LE(made.peak_kib, BOUND_KIB) << level;
    }
}

}  // namespace
