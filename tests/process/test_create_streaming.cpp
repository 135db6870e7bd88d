// zaf-pack create in pieces: the same file for any -j, every file given back by the stub and
// passed by zaf-pack test, and a file that changes while it is read refused without a trace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "entry_data.h"
#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "lzw_compress.h"
#include "piece_stream.h"
#include "process/harness.h"
#include "tool_status.h"

namespace {

using proc::bytes;
using proc::run_result;
using kit::scratch_dir;
constexpr size_t P = lzwc::PIECE_SIZE;

run_result pack(const std::vector<std::string>& args, const std::string& cwd) { return proc::run_pack(args, cwd); }

bytes text(size_t n, uint32_t seed) {
    static const char* const words[] = {"piece ", "of ", "the ", "input, ", "cut ", "at ", "fixed ", "points\n"};
    std::mt19937 gen(seed);
    bytes out;
    while (out.size() < n) {
        const char* w = words[gen() % 8];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(n);
    return out;
}

bytes zeros(size_t n) { return bytes(n, 0); }

bytes joined(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct file_case {
    std::string name;
    bytes data;
    std::string method;    // as create reports it with --method auto
    bool whole;            // every cut hands the generation on: as large as one piece would be
};

std::vector<file_case> file_cases() {
    bytes mixed = text(2 * P + 5000, 3);
    bytes rnd = kit::random_bytes(P / 2, 4);
    std::copy(rnd.begin(), rnd.end(), mixed.begin() + static_cast<long>(P - P / 4));
    return {
        {"EMPTY", {}, "stored", true},
        {"LESS.TXT", text(P - 1, 1), "lzw", true},
        {"EXACT.TXT", text(P, 2), "lzw", true},
        {"MORE.TXT", text(P + 1, 5), "lzw", false},
        // Given up for a stored copy in the middle: the entry after it must follow the copy.
        {"NOISE.BIN", kit::random_bytes(P + P / 2, 6), "stored", false},
        {"MIXED.BIN", mixed, "lzw", false},
        // Cuts that hand the generation on, then ones that end it, and the other way round.
        {"ZEROS.BIN", zeros(2 * P), "lzw", true},
        {"ZEROTEXT.BIN", joined(zeros(2 * P + P / 3), text(P / 2, 7)), "lzw", false},
        {"TEXTZERO.BIN", joined(text(P + P / 2, 8), zeros(P + P / 2 + 1)), "lzw", false},
    };
}

// The same self-extracting file for -j 1, 2 and 8, which the stub and zaf-pack test accept.
TEST(CreateInPieces, SameFileForAnyThreadCount) {
    scratch_dir dir;
    std::vector<file_case> cases = file_cases();
    std::vector<std::string> files;
    dir.make_dir("in");
    for (const file_case& c : cases) {
        dir.write("in/" + c.name, c.data);
        files.push_back("in/" + c.name);
    }
    for (const char* method : {"auto", "lzw"}) {
        bytes first;
        for (const char* jobs : {"1", "2", "8"}) {
            std::string out = std::string("J") + jobs + ".EXE";
            std::vector<std::string> args = {"create", out, "--name", "SFX.EXE", "--method", method, "-j", jobs};
            args.insert(args.end(), files.begin(), files.end());
            run_result made = pack(args, dir.path());
            ASSERT_EQ(made.status, 0) << made.err;
            if (std::string(method) == "auto") {
                for (const file_case& c : cases)
                    EXPECT_NE(made.out.find(c.name), std::string::npos) << made.out;
                for (const file_case& c : cases) {
                    size_t at = made.out.find(c.name);
                    size_t eol = made.out.find('\n', at);
                    EXPECT_EQ(made.out.substr(eol - c.method.size(), c.method.size()), c.method) << made.out;
                }
            }
            // Where every cut hands the generation on, the entry is exactly as large as the
            // whole file compressed at once.
            for (const file_case& c : cases) {
                if (!c.whole || c.data.empty() || std::string(method) != "lzw") continue;
                size_t at = made.out.find(c.name);
                ASSERT_NE(at, std::string::npos) << made.out;
                std::string line = made.out.substr(at, made.out.find('\n', at) - at);
                char expected[40];
                snprintf(expected, sizeof expected, "-> %10zu  lzw", lzwc::compress(c.data).size());
                EXPECT_NE(line.find(expected), std::string::npos) << line << ", expected " << expected;
            }
            bytes made_bytes = dir.read(out);
            if (first.empty()) {
                first = made_bytes;
            } else {
                EXPECT_TRUE(made_bytes == first) << method << " -j " << jobs << " differs from -j 1";
            }
        }
        run_result tested = pack({"test", "J8.EXE"}, dir.path());
        EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

        std::string run_dir = dir.make_dir(std::string("run_") + method);
        proc::run_options o;
        o.program = dir.file("J8.EXE");
        o.argv = {dir.file("J8.EXE"), "!"};
        o.cwd = run_dir;
        o.input = proc::stdin_kind::DEV_NULL;
        run_result ran = proc::run(o);
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        for (const file_case& c : cases) EXPECT_TRUE(dir.read(std::string("run_") + method + "/" + c.name) == c.data) << c.name;
    }
}

TEST(CreateInPieces, JobsOutsideItsRangeAreAUsageError) {
    scratch_dir dir;
    dir.write("A.TXT", text(100, 1));
    for (const char* jobs : {"0", "257", "x"}) {
        run_result r = pack({"create", "OUT.EXE", "A.TXT", "-j", jobs}, dir.path());
        EXPECT_EQ(r.status, TOOL_USAGE) << jobs;
        EXPECT_FALSE(dir.exists("OUT.EXE")) << jobs;
    }
}

// The levels on the command line: each flag gives its level's file, the last flag given
// counts, the file is the same for -j 1 and -j 8, and zaf-pack test and the stub take it.
TEST(CreateInPieces, LevelFlagsGiveTheirLevelsFile) {
    scratch_dir dir;
    dir.make_dir("in");
    bytes data = joined(text(P + P / 2, 21), joined(zeros(P), text(P / 2, 22)));
    dir.write("in/A.TXT", data);
    auto made = [&](const std::vector<std::string>& flags, const char* jobs) {
        std::vector<std::string> args = {"create", "OUT.EXE", "in/A.TXT", "--name", "X.EXE", "-j", jobs};
        args.insert(args.end(), flags.begin(), flags.end());
        run_result r = pack(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.read("OUT.EXE");
    };
    struct group {
        std::vector<std::vector<std::string>> flags;  // each gives the same file
    };
    const group groups[] = {
        {{{"-1"}, {"--fast"}, {"-9", "-1"}, {"--best", "--fast"}}},
        {{{}, {"-2"}, {"-3"}, {"-4"}, {"-5"}, {"-6"}, {"-7"}, {"-8"}, {"-1", "-6"}}},
        {{{"-9"}, {"--best"}, {"-1", "--best"}}},
    };
    std::vector<bytes> files;
    for (const group& g : groups) {
        bytes first = made(g.flags[0], "1");
        for (const auto& flags : g.flags) {
            std::string what;
            for (const std::string& f : flags) what += f + " ";
            EXPECT_TRUE(made(flags, "8") == first) << what << "-j 8";
        }
        dir.write("LEVEL.EXE", first, true);
        run_result tested = pack({"test", "LEVEL.EXE"}, dir.path());
        EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
        std::string run_dir = dir.make_dir("run" + std::to_string(files.size()));
        proc::run_options o;
        o.program = dir.file("LEVEL.EXE");
        o.argv = {dir.file("LEVEL.EXE"), "!"};
        o.cwd = run_dir;
        o.input = proc::stdin_kind::DEV_NULL;
        run_result ran = proc::run(o);
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_TRUE(kit::read_file(run_dir + "/A.TXT") == data) << "the stub's copy of level group " << files.size();
        files.push_back(first);
    }
    EXPECT_FALSE(files[0] == files[1]) << "--fast gave the default's file";
    EXPECT_FALSE(files[2] == files[1]) << "--best gave the default's file";
    for (const char* flag : {"-0", "-10", "--fastest"}) {
        run_result r = pack({"create", "BAD.EXE", "in/A.TXT", flag}, dir.path());
        EXPECT_EQ(r.status, TOOL_USAGE) << flag;
        EXPECT_FALSE(dir.exists("BAD.EXE")) << flag;
    }
}

// ---------------------------------------------------------------------------------------
// A file changed while it is read, at a known point: after its first piece, after its last
// one, or after the only one of a file shorter than a piece.

std::string changed_path;
int64_t change_at = 0;
void (*change)(const std::string& path) = nullptr;

void after_piece(const std::string& path, int64_t done) {
    if (path == changed_path && done == change_at && change != nullptr) change(path);
}

void grow(const std::string& path) {
    FILE* f = fopen(path.c_str(), "ab");
    fputs("more", f);
    fclose(f);
}

void shrink(const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 10), 0); }

void touch(const std::string& path) {
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The time every changing file has when it is packed; the rewrites below keep its second.
constexpr time_t PACKED_SECOND = 1500000000;

void set_times(const std::string& path, long nanoseconds) {
    struct timespec times[2] = {{PACKED_SECOND, nanoseconds}, {PACKED_SECOND, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Other bytes over the file's first ones: its size stays.
void overwrite_start(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fputs("REWRITTEN", f);
    fclose(f);
}

// Rewritten within the second it was packed in, as an editor saving twice does: the same size,
// and a modification time that only its fraction of a second tells from the one examined.
void rewrite_same_second(const std::string& path) {
    overwrite_start(path);
    set_times(path, 500000000);
}

// Rewritten in place with its modification time put back exactly (as a copy that keeps times
// does): only the change time, which no program can set, tells.
void rewrite_time_put_back(const std::string& path) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    overwrite_start(path);
    set_times(path, 0);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
        << "this file system keeps change times too coarse to show the rewrite";
}

// Another file of the same size and times renamed over it: only its identity tells.
void replace_by_rename(const std::string& path) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    std::string other = path + ".new";
    FILE* f = fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (off_t i = 0; i < st.st_size; ++i) fputc('r', f);
    fclose(f);
    set_times(other, 0);
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
}

struct change_case {
    const char* label;
    void (*change)(const std::string& path);
};

struct when_case {
    const char* label;
    size_t size;      // of the file that changes
    int64_t at;       // bytes read when it changes
};

// Packs a small file and one that changes, in process, and checks the refusal.
void check_change(const change_case& c, const when_case& when, const char* method, unsigned jobs) {
    std::string what = std::string(c.label) + " " + when.label + ", " + method + ", -j " + std::to_string(jobs);
    scratch_dir dir;
    dir.make_dir("in");
    dir.write("in/A.TXT", text(1000, 1));
    dir.write("in/BIG.TXT", text(when.size, 2));
    set_times(dir.file("in/BIG.TXT"), 0);
    changed_path = dir.file("in/BIG.TXT");
    change_at = when.at;
    change = c.change;
    set_piece_read_hook(after_piece);

    create_options opt;
    opt.out = dir.file("out/OUT.EXE");
    opt.stub = ZAF_SFX_PATH;
    opt.items = {{dir.file("in/A.TXT"), ""}, {dir.file("in/BIG.TXT"), ""}};
    opt.method = method;
    opt.jobs = jobs;
    dir.make_dir("out");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = run_create(opt);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    set_piece_read_hook(nullptr);

    EXPECT_EQ(status, TOOL_WRITE_FAILED) << what << "\n" << out << err;
    EXPECT_NE(err.find("ERROR: " + changed_path + ": changed while it was read"), std::string::npos)
        << what << "\n" << err;
    std::string listing;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out")))
        listing += entry.path().filename().string() + " ";
    EXPECT_EQ(listing, "") << what << ": left in the output folder";
}

TEST(CreateInPieces, FileChangedWhileReadIsRefusedAndNothingIsLeft) {
    const change_case changes[] = {{"grows", grow},
                                   {"shrinks", shrink},
                                   {"gets another time", touch},
                                   {"is rewritten within the same second", rewrite_same_second},
                                   {"is rewritten with its time put back", rewrite_time_put_back},
                                   {"is replaced by a file of its size and time", replace_by_rename}};
    const when_case whens[] = {{"after the first piece", 3 * P, static_cast<int64_t>(P)},
                               {"after the last piece", 3 * P, static_cast<int64_t>(3 * P)},
                               {"after the only piece", P / 2, static_cast<int64_t>(P / 2)}};
    for (const change_case& c : changes)
        for (const when_case& when : whens)
            for (const char* method : {"auto", "lzw", "stored"})
                for (unsigned jobs : {1u, 4u}) check_change(c, when, method, jobs);
}

// The file that cannot be read, or that changed, is named with its control bytes shown as
// \xNN, as every name is: a name that would retitle the terminal window arrives as text.
void remove_file(const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }

TEST(CreateInPieces, FileThatFailsIsNamedWithItsControlBytesShown) {
    const std::string hostile = "e\x1b]0;PWN\a";
    struct row {
        const char* label;
        void (*change)(const std::string& path);
        bytes data;
        std::string message;  // after the folder's path
    };
    // Noise is given up for a stored copy, which opens the file again: it is gone by then.
    const row rows[] = {
        {"removed", remove_file, kit::random_bytes(3 * P, 9), ": cannot be read\n"},
        {"grows", grow, text(3 * P, 2), ": changed while it was read"},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        dir.make_dir("in");
        dir.make_dir("out");
        dir.write("in/" + hostile, r.data);
        changed_path = dir.file("in/" + hostile);
        change_at = static_cast<int64_t>(P);
        change = r.change;
        set_piece_read_hook(after_piece);
        create_options opt;
        opt.out = dir.file("out/OUT.EXE");
        opt.stub = ZAF_SFX_PATH;
        opt.items = {{changed_path, ""}};
        opt.jobs = 2;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = run_create(opt);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        set_piece_read_hook(nullptr);
        EXPECT_EQ(status, TOOL_WRITE_FAILED) << r.label << "\n" << err;
        EXPECT_NE(err.find("ERROR: " + dir.file("in/") + "e\\x1B]0;PWN\\x07" + r.message), std::string::npos)
            << r.label << "\n" << err;
        EXPECT_EQ(err.find_first_of("\x1b\a"), std::string::npos) << r.label << "\n" << err;
        EXPECT_EQ(out, "") << r.label;
    }
}

}  // namespace
