// What add and delete leave when they cannot finish: an interrupt at each step of the
// writing and a full disk at each of its parts leave the archive byte for byte and no
// temporary file; the archive path refused by create's rules, the limits of 300 entries and
// 2 GiB, the file's mode kept; and create onto a file that is there saying so, or with
// --no-clobber refusing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "edit_write.h"
#include "entry_data.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "piece_stream.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"
#include "tool_status.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

// Three entries, the middle one large enough that deleting the first copies it in a run of
// its own.
sfxw::archive three_entries() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", zp::text(3000, 1), 5));
    a.entries.push_back(sfxw::stored_entry("B.BIN", kit::random_bytes(400000, 2), 6));
    a.entries.push_back(sfxw::lzw_entry("C.TXT", zp::text(20000, 3), 7));
    return a;
}

// ---------------------------------------------------------------------------------------
// Interrupted at a known point: the command runs in a child of the test, whose hook sends it
// SIGTERM there; the tool's handler deletes its temporary file and ends with 130.

int64_t interrupt_at = 0;  // the hook's count at which SIGTERM is sent

void interrupt_after_copy(int64_t copied) {
    if (copied >= interrupt_at) raise(SIGTERM);
}

void interrupt_after_piece(const std::string&, int64_t done) {
    if (done >= interrupt_at) raise(SIGTERM);
}

// Runs the command in a child process with its output on the null device; its exit status.
int status_of_child(const std::function<int()>& command) {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* null = fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        dup2(fileno(null), 2);
        _exit(command());
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

struct interrupt_case {
    const char* label;
    bool add;              // add BIG.BIN, or delete A.TXT
    bool in_new_data;      // at a piece of the file added, or after a run copied
    int64_t at;            // bytes of it done
};

TEST(EditInterrupted, LeavesTheArchiveByteForByte) {
    if (proc::wine::active()) GTEST_SKIP() << "in process: the tool of this system";
    const size_t piece = lzwc::PIECE_SIZE;
    bytes stub = proc::stub_image();
    const interrupt_case cases[] = {
        {"add, after the stub and entries are copied", true, false, 1},
        {"add, after the first piece of the new file", true, true, static_cast<int64_t>(piece)},
        {"add, after the last piece of the new file", true, true, static_cast<int64_t>(3 * piece)},
        {"delete, after the stub is copied", false, false, 1},
        {"delete, after the entries left are copied", false, false,
         static_cast<int64_t>(stub.size()) + 400000 + 10},
    };
    for (const interrupt_case& c : cases) {
        scratch_dir dir;
        bytes before = proc::make_sfx(three_entries(), proc::test_settings());
        dir.write("X.EXE", before, true);
        dir.write("BIG.BIN", zp::text(3 * piece, 9));
        std::vector<std::string> listing = dir.list();
        interrupt_at = c.at;
        int status = status_of_child([&]() {
            if (c.in_new_data)
                set_piece_read_hook(interrupt_after_piece);
            else
                set_copy_hook(interrupt_after_copy);
            if (c.add) {
                add_options opt;
                opt.archive = dir.file("X.EXE");
                opt.items = {{dir.file("BIG.BIN"), ""}};
                opt.jobs = 2;
                return run_add(opt);
            }
            delete_options opt;
            opt.archive = dir.file("X.EXE");
            opt.select = {"A.TXT"};
            return run_delete(opt);
        });
        EXPECT_EQ(status, TOOL_INTERRUPTED) << c.label;
        EXPECT_TRUE(dir.read("X.EXE") == before) << c.label;
        EXPECT_EQ(dir.list(), listing) << c.label << ": no temporary file left";
    }
}

// ---------------------------------------------------------------------------------------
// A full disk, made by a file size limit at each part of the new file: the stub, the entries
// copied, the new entry's data, the directory.

TEST(EditDiskFull, LeavesTheArchiveByteForByte) {
    scratch_dir dir;
    bytes before = proc::make_sfx(three_entries(), proc::test_settings());
    size_t stub = proc::stub_image().size();
    dir.write("NEW.BIN", kit::random_bytes(100000, 4));
    struct row {
        const char* label;
        std::vector<std::string> args;
        uint64_t limit;
    };
    const std::vector<row> rows = {
        {"add, within the stub", {"add", "X.EXE", "NEW.BIN"}, stub / 2},
        {"add, within the entries copied", {"add", "X.EXE", "NEW.BIN"}, stub + 200000},
        {"add, within the new entry", {"add", "X.EXE", "NEW.BIN"}, before.size() + 50000},
        {"add, at the directory", {"add", "X.EXE", "NEW.BIN"}, before.size() - 3 * 34 - 27 + 100000 + 10},
        {"delete, within the stub", {"delete", "X.EXE", "A.TXT"}, stub - 1},
        {"delete, within the entries copied", {"delete", "X.EXE", "A.TXT"}, stub + 300000},
        {"delete, at the directory", {"delete", "X.EXE", "A.TXT"}, before.size() - 3000 - 34 - 10},
    };
    for (const row& r : rows) {
        dir.write("X.EXE", before, true);
        proc::run_options o = proc::pack_options(r.args, dir.path());
        o.file_size_limit = r.limit;
        proc::run_result x = proc::run(o);
        EXPECT_EQ(x.status, 5) << r.label << "\n" << x.out << x.err;
        EXPECT_TRUE(contains(x.err, "ERROR: X.EXE: cannot write ./.X.EXE.zaf-pack-0 (")) << r.label << "\n" << x.err;
        EXPECT_TRUE(dir.read("X.EXE") == before) << r.label;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"NEW.BIN", "X.EXE"})) << r.label;
    }
}

// ---------------------------------------------------------------------------------------
// The archive path by create's rules, and the format's limits.

struct path_case {
    const char* label;
    std::function<void(const scratch_dir&)> setup;  // makes X.EXE (or not)
    std::vector<std::string> args;                  // the whole command line
    int status;
    std::string message;
};

std::vector<path_case> path_cases() {
    auto archive = [](const scratch_dir& d) {
        d.write("X.EXE", proc::make_sfx(three_entries(), proc::test_settings()), true);
        d.write("NEW.TXT", zp::text(10, 5));
    };
    return {
        {"Missing", [](const scratch_dir& d) { d.write("NEW.TXT", zp::text(10, 5)); }, {"add", "X.EXE", "NEW.TXT"}, 3,
         "ERROR: X.EXE: no such file\n"},
        {"SymbolicLink",
         [archive](const scratch_dir& d) {
             archive(d);
             std::filesystem::create_symlink("X.EXE", d.file("LINK.EXE"));
         },
         {"delete", "LINK.EXE", "A.TXT"}, 4, "ERROR: LINK.EXE: is a symbolic link; give the path of the file itself\n"},
        {"Directory",
         [](const scratch_dir& d) {
             d.make_dir("X.EXE");
             d.write("NEW.TXT", zp::text(10, 5));
         },
         {"add", "X.EXE", "NEW.TXT"}, 4, "ERROR: X.EXE: is a directory\n"},
        {"NotAnArchive",
         [](const scratch_dir& d) {
             d.write("X.EXE", zp::text(5000, 5));
             d.write("NEW.TXT", zp::text(10, 5));
         },
         {"add", "X.EXE", "NEW.TXT"}, 3, "ERROR: X.EXE: not a self-extracting archive (no trailer found)\n"},
        {"ArchiveIsAnInput", archive, {"add", "X.EXE", "X.EXE"}, 4,
         "ERROR: X.EXE: is also a file to pack (X.EXE); it would be replaced\n"},
        {"InputRefusedAsCreateRefusesIt", archive, {"add", "X.EXE", "--as", "TOO-LONG.NAME=NEW.TXT"}, 4,
         "\"TOO-LONG.NAME\" is not a plain DOS file name"},
        {"NoFile", archive, {"add", "X.EXE"}, 1, "ERROR: add needs at least one FILE (or --as NAME=FILE) to store\n"},
        {"NoEntryToDelete", archive, {"delete", "X.EXE"}, 1, "ENTRY"},
        {"MoreThan300Entries",
         [](const scratch_dir& d) {
             sfxw::archive a;
             for (int i = 0; i < 300; ++i) a.entries.push_back(sfxw::stored_entry("F" + std::to_string(i), {}, 0));
             d.write("X.EXE", proc::make_sfx(a, proc::test_settings()), true);
             d.write("NEW.TXT", zp::text(10, 5));
         },
         {"add", "X.EXE", "NEW.TXT"}, 4, "ERROR: too many files: 301, a self-extracting file holds at most 300\n"},
        {"ReachingTwoGiB",
         [archive](const scratch_dir& d) {
             archive(d);
             d.write("HUGE.BIN", {});
             std::filesystem::resize_file(d.file("HUGE.BIN"), (uint64_t{1} << 31) - 1000);  // sparse
         },
         {"add", "X.EXE", "HUGE.BIN", "--method", "stored"}, 4,
         "ERROR: HUGE.BIN: the self-extracting file would reach 2 GiB, beyond what its positions can address\n"},
    };
}

class EditPath : public ::testing::TestWithParam<path_case> {};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.label; }

TEST_P(EditPath, IsRefusedAndNothingChanges) {
    const path_case& c = GetParam();
    scratch_dir dir;
    c.setup(dir);
    std::vector<std::string> listing = dir.list();
    bytes before = dir.exists("X.EXE") && !std::filesystem::is_directory(dir.file("X.EXE")) ? dir.read("X.EXE") : bytes();
    proc::run_result r = pack(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err << "\nwanted: " << c.message;
    EXPECT_EQ(dir.list(), listing);
    if (!before.empty()) {
        EXPECT_TRUE(dir.read("X.EXE") == before);
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, EditPath, ::testing::ValuesIn(path_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The file keeps its permissions, whatever they were; its stub, banner, stored name and
// extract option stay too.
TEST(EditKeeps, ModeAndSettings) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100, 1));
    dir.write("B.TXT", zp::text(200, 2));
    ASSERT_EQ(pack({"create", "X.EXE", "A.TXT", "--banner", "Kept.\n", "--name", "SETUP.EXE", "--no-zero-offset"},
                   dir.path())
                  .status,
              0);
    bytes made = dir.read("X.EXE");
    long block = sfxw::find_settings_block(made);
    ASSERT_GE(block, 0);
    bytes settings(made.begin() + block, made.begin() + block + 276);
    for (mode_t mode : {0640, 0755, 0600}) {
        ASSERT_EQ(chmod(dir.file("X.EXE").c_str(), mode), 0);
        ASSERT_EQ(pack({"add", "X.EXE", "B.TXT"}, dir.path()).status, 0);
        struct stat st;
        ASSERT_EQ(stat(dir.file("X.EXE").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        ASSERT_EQ(pack({"delete", "X.EXE", "B.TXT"}, dir.path()).status, 0);
        ASSERT_EQ(stat(dir.file("X.EXE").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_TRUE(dir.read("X.EXE") == made) << "adding then deleting B.TXT gives the file back byte for byte";
    }
    bytes now = dir.read("X.EXE");
    EXPECT_TRUE(bytes(now.begin() + block, now.begin() + block + 276) == settings);
}

// add compresses at the level asked, as create does: each entry as large as create makes it.
TEST(EditKeeps, AddTakesTheLevels) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100, 1));
    dir.write("B.TXT", kit::prose_bytes(300000, 2));
    ASSERT_EQ(pack({"create", "X.EXE", "A.TXT"}, dir.path()).status, 0);
    std::vector<std::string> sizes;
    for (const char* level : {"--fast", "-5", "--best"}) {
        ASSERT_EQ(pack({"create", "ONE.EXE", "B.TXT", level}, dir.path()).status, 0);
        std::string made = zp::porcelain_rows(pack({"list", "--porcelain", "ONE.EXE"}, dir.path()).out)[0][2];
        ASSERT_EQ(pack({"add", "X.EXE", "B.TXT", level}, dir.path()).status, 0);
        auto rows = zp::porcelain_rows(pack({"list", "--porcelain", "X.EXE"}, dir.path()).out);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][2], made) << level;
        sizes.push_back(made);
    }
    EXPECT_NE(sizes[0], sizes[2]) << "the levels make entries of other sizes";
}

// ---------------------------------------------------------------------------------------
// create onto a file that is there: said on its result line, or refused with --no-clobber.

TEST(CreateOverAFile, SaysItReplacedItOrRefusesWithNoClobber) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100, 1));
    proc::run_result fresh = pack({"create", "X.EXE", "A.TXT", "--name", "SAME.EXE"}, dir.path());
    ASSERT_EQ(fresh.status, 0);
    EXPECT_TRUE(contains(fresh.out, "\nX.EXE: 1 entry, ")) << fresh.out;
    EXPECT_FALSE(contains(fresh.out, "replaced")) << fresh.out;
    bytes first = dir.read("X.EXE");

    proc::run_result again = pack({"create", "X.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(again.status, 0);
    EXPECT_TRUE(contains(again.out, " bytes (replaced the file that was there)\n")) << again.out;

    dir.write_text("X.EXE", "mine");
    proc::run_result kept = pack({"create", "--no-clobber", "X.EXE", "A.TXT"}, dir.path());
    EXPECT_EQ(kept.status, 4);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.err, "ERROR: X.EXE: a file is there already, which --no-clobber leaves as it is (zaf-pack add "
                        "changes an archive)\n");
    EXPECT_EQ(dir.read_text("X.EXE"), "mine");

    proc::run_result made = pack({"create", "--no-clobber", "Y.EXE", "A.TXT", "--name", "SAME.EXE"}, dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(dir.read("Y.EXE") == first);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.TXT", "X.EXE", "Y.EXE"}));
}

}  // namespace
