// Hostile and unlucky conditions around a run, for the stub and for zaf-pack alike: records
// that claim far more than the file holds, a current directory whose name cannot be had, odd
// files where the output or an entry's name should be, streams that expand past their recorded
// size, escape sequences in names and banners, and signals other than Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "kit/compare.h"
#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"
#include "process/wine_mode.h"

namespace {

using namespace fixture;

using proc::bytes;
using kit::bytes_of;
using proc::run_result;
using kit::scratch_dir;

const int32_t T1 = 1000000000;

// Temporary names vary from run to run; messages are compared with them masked.
std::string masked(const std::string& text) {
    return std::regex_replace(text, std::regex("\\$[0-9]{7}\\.ZAF"), "$NNNNNNN.ZAF");
}

// ---------------------------------------------------------------------------------------
// Room set aside for an entry never outlives the entry, and never exceeds what it can hold.

// Bytes the file system has given a file beyond its size, rounded to its blocks.
int64_t allocated_beyond_size(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    int64_t allocated = static_cast<int64_t>(st.st_blocks) * 512;
    return allocated - static_cast<int64_t>(st.st_size);
}

TEST(HostileRecords, HugeRecordedSizesSetNoRoomAsideAfterTheRun) {
    sfxw::archive a;
    sfxw::entry all_ones = sfxw::stored_entry("ONES.DAT", {}, T1);
    all_ones.original_size = -1;  // 0xFFFFFFFF
    a.entries.push_back(all_ones);
    sfxw::entry largest = sfxw::stored_entry("LARGEST.DAT", {}, T1);
    largest.original_size = 0x7FFFFFFF;
    a.entries.push_back(largest);
    sfxw::entry packed = sfxw::lzw_entry("PACKED.DAT", kit::text_bytes(3000, 4), T1);
    packed.original_size = 0x7FFFFFFF;
    a.entries.push_back(packed);
    a.entries.push_back(sfxw::stored_entry("GOOD.TXT", bytes_of("good\n"), T1));
    const bytes sfx = proc::make_sfx(a, proc::test_settings());

    struct way {
        const char* label;
        std::function<run_result(const scratch_dir&)> run;
        int status;
    };
    const way ways[] = {
        {"stub", [](const scratch_dir& d) { return proc::run(proc::sfx_options(d.file("test.exe"), {}, d.path(), "y")); }, 2},
        {"zaf-pack extract", [](const scratch_dir& d) { return proc::run_pack({"extract", "test.exe", "--force"}, d.path()); }, 2},
    };
    for (const way& w : ways) {
        scratch_dir dir;
        dir.write("test.exe", sfx, true);
        run_result r = w.run(dir);
        EXPECT_EQ(r.status, w.status) << w.label << "\n" << r.out << r.err;
        EXPECT_EQ(dir.read_text("GOOD.TXT"), "good\n") << w.label;
        EXPECT_FALSE(has_temp_file(dir.path())) << w.label;
        for (const std::string& name : dir.list()) {
            // One block of slack at most: nothing was set aside and kept.
            EXPECT_LE(allocated_beyond_size(dir.file(name)), 65536) << w.label << ": " << name;
        }
    }
}

// ---------------------------------------------------------------------------------------
// A current directory whose name is longer than the system can return: the entries go into
// it, as the temporary file does, and never into the root.

// Makes a chain of directories under root whose whole path exceeds the system's path limit,
// and returns that path. Built with the *at calls, as no single path reaches the deep end.
std::string make_deep_directory(const std::string& root) {
    const std::string component(200, 'd');
    std::string path = root;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; fd >= 0 && path.size() <= 5000; ++level) {
        if (mkdirat(fd, component.c_str(), 0755) != 0) break;
        int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        path += "/" + component;
    }
    if (fd >= 0) close(fd);
    return path;
}

// Reads a file in the deep directory by walking down to it.
bool read_deep(const std::string& root, const std::string& deep, const std::string& name, std::string* text) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t pos = root.size() + 1; fd >= 0 && pos < deep.size();) {
        size_t end = deep.find('/', pos);
        if (end == std::string::npos) end = deep.size();
        int next = openat(fd, deep.substr(pos, end - pos).c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        pos = end + 1;
    }
    if (fd < 0) return false;
    int file = openat(fd, name.c_str(), O_RDONLY);
    close(fd);
    if (file < 0) return false;
    char buf[256];
    ssize_t n = read(file, buf, sizeof buf);
    close(file);
    if (n < 0) return false;
    text->assign(buf, static_cast<size_t>(n));
    return true;
}

TEST(HostileDirectory, CurrentDirectoryWithoutANameStillReceivesTheFiles) {
    if (proc::wine::active()) GTEST_SKIP() << "a POSIX current directory beyond the path limit: the POSIX build only";
    const std::string name = "ZAFDEEP.TXT";
    // Where a program that took its folder's name for the root would put the file. The test
    // writes only in its scratch folder: a file left there by an earlier run is not removed but
    // reported, as it would hide the check.
    const std::string in_root = "/" + name;
    struct stat st;
    ASSERT_NE(stat(in_root.c_str(), &st), 0) << in_root << " is there before the run: remove it to run this test";
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry(name, bytes_of("deep\n"), T1));
    for (const char* way : {"stub", "zaf-pack extract"}) {
        scratch_dir dir;
        dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
        std::string deep = make_deep_directory(dir.path());
        ASSERT_GT(deep.size(), 4096u);
        proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, deep, "y");
        if (std::string(way) != "stub") {
            o.program = ZAF_PACK_PATH;
            o.argv = {"zaf-pack", "extract", dir.file("test.exe")};
        }
        run_result r = proc::run(o);
        EXPECT_EQ(r.status, 0) << way << "\n" << r.out << r.err;
        std::string text;
        EXPECT_TRUE(read_deep(dir.path(), deep, name, &text)) << way << ": not in the current directory";
        EXPECT_EQ(text, "deep\n") << way;
        EXPECT_NE(stat(in_root.c_str(), &st), 0) << way << ": written to the root";
        // The standard removal builds whole paths, which the deep end exceeds.
        std::string command = "rm -rf '" + dir.path() + "/" + std::string(200, 'd') + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
}

// ---------------------------------------------------------------------------------------
// create never replaces anything but a regular file that is not one of its own sources.

struct out_case {
    std::string label;
    std::function<void(const scratch_dir&)> plant;  // makes what lies at OUT.EXE
    std::vector<std::string> args;                  // after "create"
    std::string message;
    std::function<void(const scratch_dir&)> check;  // what was at OUT.EXE is unchanged
};

std::vector<out_case> out_cases() {
    auto is_fifo = [](const scratch_dir& d) {
        struct stat st;
        ASSERT_EQ(lstat(d.file("OUT.EXE").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    };
    auto input_kept = [](const scratch_dir& d) { EXPECT_EQ(d.read_text("IN.TXT"), "input text\n"); };
    return {
        {"Fifo", [](const scratch_dir& d) { ASSERT_EQ(mkfifo(d.file("OUT.EXE").c_str(), 0644), 0); },
         {"OUT.EXE", "IN.TXT"}, "OUT.EXE: is not a regular file", is_fifo},
        {"SymbolicLink",
         [](const scratch_dir& d) {
             d.write_text("TARGET", "link target\n");
             ASSERT_EQ(symlink("TARGET", d.file("OUT.EXE").c_str()), 0);
         },
         {"OUT.EXE", "IN.TXT"}, "OUT.EXE: is a symbolic link",
         [](const scratch_dir& d) {
             char buf[64];
             ssize_t n = readlink(d.file("OUT.EXE").c_str(), buf, sizeof buf);
             EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "TARGET");
             EXPECT_EQ(d.read_text("TARGET"), "link target\n");
         }},
        {"Directory", [](const scratch_dir& d) { d.make_dir("OUT.EXE"); }, {"OUT.EXE", "IN.TXT"},
         "OUT.EXE: is a directory", [](const scratch_dir& d) { EXPECT_TRUE(std::filesystem::is_directory(d.file("OUT.EXE"))); }},
        {"OutIsAnInput", [](const scratch_dir&) {}, {"IN.TXT", "IN.TXT"}, "IN.TXT: is also a file to pack", input_kept},
        {"OutIsAHardLinkToAnInput",
         [](const scratch_dir& d) { ASSERT_EQ(link(d.file("IN.TXT").c_str(), d.file("OUT.EXE").c_str()), 0); },
         {"OUT.EXE", "IN.TXT"}, "OUT.EXE: is also a file to pack", input_kept},
        {"OutIsTheStub", [](const scratch_dir& d) { d.write("STUB", proc::stub_image(), true); },
         {"STUB", "IN.TXT", "--stub", "STUB"}, "STUB: is the stub",
         [](const scratch_dir& d) { EXPECT_TRUE(d.read("STUB") == proc::stub_image()); }},
        {"OutIsTheBannerFile", [](const scratch_dir& d) { d.write_text("BANNER", "banner\n"); },
         {"BANNER", "IN.TXT", "--banner-file", "BANNER"}, "BANNER: is the banner file",
         [](const scratch_dir& d) { EXPECT_EQ(d.read_text("BANNER"), "banner\n"); }},
    };
}

void PrintTo(const out_case& c, std::ostream* os) { *os << c.label; }

class HostileOutput : public ::testing::TestWithParam<out_case> {};

TEST_P(HostileOutput, CreateRefusesAndWritesNothing) {
    const out_case& c = GetParam();
    scratch_dir dir;
    dir.write_text("IN.TXT", "input text\n");
    c.plant(dir);
    std::vector<std::string> before = dir.list();
    std::vector<std::string> args = {"create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = proc::run_pack(args, dir.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(kit::contains(r.err, c.message)) << r.err;
    EXPECT_EQ(dir.list(), before) << "no output and no hidden temporary file";
    c.check(dir);
    EXPECT_EQ(dir.read_text("IN.TXT"), "input text\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostileOutput, ::testing::ValuesIn(out_cases()),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// A pipe, or a socket, under an entry's name: never opened, never replaced, and the entry
// reported as one held by a folder is. Nothing waits for a writer that never comes.

enum class held_by { DIRECTORY, FIFO, SOCKET };

void hold_name(const scratch_dir& dir, const std::string& name, held_by kind) {
    std::string path = dir.file(name);
    if (kind == held_by::DIRECTORY) {
        dir.make_dir(name);
    } else if (kind == held_by::FIFO) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(s);
    }
}

mode_t type_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(HostileNames, PipeOrSocketUnderAnEntryNameIsTreatedAsAFolder) {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("HELD", bytes_of("data\n"), T1));
    a.entries.push_back(sfxw::lzw_entry("AFTER.TXT", kit::text_bytes(3000, 2), T1));
    const bytes sfx = proc::make_sfx(a, proc::test_settings());

    run_result stub_folder, pack_folder;
    for (held_by kind : {held_by::DIRECTORY, held_by::FIFO, held_by::SOCKET}) {
        const int k = static_cast<int>(kind);
        for (bool with_stub : {true, false}) {
            scratch_dir dir;
            dir.write("test.exe", sfx, true);
            hold_name(dir, "HELD", kind);
            mode_t type = type_of(dir.file("HELD"));
            run_result r = with_stub ? proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y"))
                                     : proc::run_pack({"extract", "test.exe"}, dir.path());
            ASSERT_FALSE(r.timed_out) << k << " " << with_stub;
            EXPECT_EQ(type_of(dir.file("HELD")), type) << k << ": the name was replaced";
            EXPECT_TRUE(dir.read("AFTER.TXT") == kit::text_bytes(3000, 2)) << k;
            if (with_stub) {
                if (kind == held_by::DIRECTORY) stub_folder = r;
                EXPECT_EQ(r.status, 43) << k;
                EXPECT_EQ(r.out, stub_folder.out) << k;
                EXPECT_EQ(masked(r.err), masked(stub_folder.err)) << k;
                EXPECT_TRUE(kit::contains(r.err, "Can't replace HELD")) << r.err;
            } else {
                if (kind == held_by::DIRECTORY) pack_folder = r;
                EXPECT_EQ(r.status, pack_folder.status) << k;
                EXPECT_EQ(r.status, 2) << k;
                const char* why = kind == held_by::DIRECTORY
                                      ? "Skipping:   HELD          a directory is there under its name, skipped\n"
                                      : "Skipping:   HELD          a pipe, a device or a socket is there under its "
                                        "name, skipped\n";
                EXPECT_TRUE(kit::contains(r.out, why)) << r.out;
                EXPECT_FALSE(has_temp_file(dir.path())) << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// A right CRC over a stream that expands far beyond the size recorded for it: every way of
// reading it stops soon after the recorded size and calls the entry corrupted.

TEST(HostileStreams, OutputPastTheRecordedSizeIsCorrupted) {
    sfxw::archive a;
    sfxw::entry flood = sfxw::lzw_entry("FLOOD.DAT", bytes(64u << 20, 0), T1);
    flood.original_size = 10;
    a.entries.push_back(flood);
    a.entries.push_back(sfxw::stored_entry("AFTER.TXT", bytes_of("after\n"), T1));
    const bytes sfx = proc::make_sfx(a, proc::test_settings());
    const int64_t bound = 10 + 65536;  // the recorded size and at most one buffer

    scratch_dir dir;
    dir.write("test.exe", sfx, true);
    run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y"));
    EXPECT_EQ(r.status, 43) << r.out << r.err;
    EXPECT_FALSE(kit::contains(r.out, extracting("FLOOD.DAT") + "\b\b\b\bVerified.")) << r.out;
    EXPECT_TRUE(kit::contains(r.err, "ERROR: File FLOOD.DAT corrupted")) << r.err;
    EXPECT_LE(static_cast<int64_t>(dir.read("FLOOD.DAT").size()), bound);
    EXPECT_EQ(dir.read_text("AFTER.TXT"), "after\n");

    run_result t = proc::run_pack({"test", "test.exe"}, dir.path());
    EXPECT_EQ(t.status, 2) << t.out << t.err;
    std::regex flood_ok("FLOOD\\.DAT[^\n]*OK");
    EXPECT_FALSE(std::regex_search(t.out, flood_ok)) << t.out;

    dir.make_dir("into");
    run_result x = proc::run_pack({"extract", "test.exe", "-C", "into"}, dir.path());
    EXPECT_EQ(x.status, 2) << x.out << x.err;
    if (dir.exists("into/FLOOD.DAT")) {
        EXPECT_LE(static_cast<int64_t>(dir.read("into/FLOOD.DAT").size()), bound);
    }
    EXPECT_EQ(dir.read_text("into/AFTER.TXT"), "after\n");
}

// ---------------------------------------------------------------------------------------
// Names and banners reach the terminal escaped: no escape sequence, bell or carriage return
// of an archive's making gets through any command.

// The control characters in a text other than the line feed and the backspaces of the
// progress display, which are the program's own.
std::string raw_controls(const std::string& text) {
    std::string found;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\b') || c == 0x7F || (c >= 0x80 && c < 0xA0)) found += kit::text_of({c});
    return found;
}

TEST(HostileText, EveryCommandEscapesNamesAndBanner) {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A\x1b[2J.TXT", bytes_of("a\n"), T1));
    a.entries.push_back(sfxw::stored_entry("B\rC.TXT", bytes_of("b\n"), T1));
    sfxw::entry bad = sfxw::stored_entry("D\x07\x9b.TXT", bytes_of("d\n"), T1);
    bad.crc ^= 1;
    a.entries.push_back(bad);
    a.entries.push_back(sfxw::stored_entry("GOOD.TXT", bytes_of("good\n"), T1));
    sfxw::settings s = proc::test_settings();
    s.banner = "Title\x1b]0;owned\x07\x1b[2J\rover";
    s.stored_name = "S\x1b[1m.EXE";

    scratch_dir dir;
    dir.write("test.exe", proc::make_sfx(a, s), true);
    dir.make_dir("into");
    const std::vector<std::vector<std::string>> commands = {
        {"list", "test.exe"}, {"test", "test.exe"}, {"extract", "test.exe", "-C", "into"}};
    for (const auto& args : commands) {
        run_result r = proc::run_pack(args, dir.path());
        EXPECT_EQ(r.status, args[0] == "list" ? 0 : 2) << args[0];
        EXPECT_EQ(raw_controls(r.out), "") << args[0] << "\n" << r.out;
        EXPECT_EQ(raw_controls(r.err), "") << args[0] << "\n" << r.err;
        EXPECT_FALSE(kit::contains(r.out + r.err, "\b")) << args[0] << ": the tool writes no backspace into a pipe";
        EXPECT_TRUE(kit::contains(r.out + r.err, "A\\x1B[2J.TXT")) << args[0] << "\n" << r.out << r.err;
    }
    run_result l = proc::run_pack({"list", "test.exe"}, dir.path());
    EXPECT_TRUE(kit::contains(l.out, "Title\\x1B]0;owned\\x07\\x1B[2J\\x0Dover")) << l.out;
}

// ---------------------------------------------------------------------------------------
// Every signal that would end the process cleans up as Ctrl-C does.

const int ENDING_SIGNALS[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGTERM, SIGHUP};

const bytes& long_sfx() {
    static const bytes sfx = [] {
        sfxw::archive a;
        a.entries.push_back(sfxw::lzw_entry("ZEROS.DAT", bytes(256u << 20, 0), T1));
        return proc::make_sfx(a, proc::test_settings());
    }();
    return sfx;
}

TEST(HostileSignals, StubDeletesItsTemporaryFileOnEveryEndingSignal) {
    if (proc::wine::active()) GTEST_SKIP() << "POSIX signals: the POSIX build only";
    for (int sig : ENDING_SIGNALS) {
        scratch_dir dir;
        dir.write("test.exe", long_sfx(), true);
        dir.write_text("ZEROS.DAT", "old\n");
        proc::pty_result p = proc::run_pty(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), ""),
                                           {{"Continue (y,N) ? ", true, "y", 0}, {"Extracting: ZEROS.DAT", false, "", sig}});
        EXPECT_TRUE(p.steps_done) << strsignal(sig);
        EXPECT_EQ(p.run.signal, 0) << strsignal(sig) << ": ended by the signal itself";
        EXPECT_EQ(p.run.status, 1) << strsignal(sig);
        EXPECT_EQ(dir.read_text("ZEROS.DAT"), "old\n") << strsignal(sig);
        EXPECT_FALSE(has_temp_file(dir.path())) << strsignal(sig);
    }
}

TEST(HostileSignals, CreateDeletesItsHiddenOutputOnEveryEndingSignal) {
    if (proc::wine::active()) GTEST_SKIP() << "POSIX signals: the POSIX build only";
    bytes a_bin = kit::random_bytes(3 * 1024 * 1024, 8);
    for (int sig : ENDING_SIGNALS) {
        scratch_dir dir;
        dir.write("A.BIN", a_bin);
        dir.write("B.BIN", a_bin);
        proc::run_options o = proc::pack_options({"create", "OUT.EXE", "A.BIN", "B.BIN", "--method", "lzw"}, dir.path());
        proc::pty_result r = proc::run_pty(o, {{"(1 of 2) A.BIN", false, "", sig}});
        EXPECT_TRUE(r.steps_done) << strsignal(sig);
        EXPECT_EQ(r.run.signal, 0) << strsignal(sig);
        EXPECT_TRUE(r.run.status == 130 || r.run.status == 0) << strsignal(sig) << " " << r.run.status;
        std::vector<std::string> expected = {"A.BIN", "B.BIN"};
        if (r.run.status == 0) expected.push_back("OUT.EXE");
        EXPECT_EQ(dir.list(), expected) << strsignal(sig);
    }
}

// ---------------------------------------------------------------------------------------
// zaf-pack extract speaks of left data only for a file it made: every name the temporary file
// could get from the clock is taken by a file of someone else's.

TEST(HostileTemporaryNames, PlantedFilesAreNotTakenForLeftData) {
    scratch_dir dir;
    sfxw::archive a;
    sfxw::entry passed_over = sfxw::stored_entry("SKIPPED.TXT", bytes_of("x\n"), T1);
    passed_over.data_offset = 0;
    a.entries.push_back(passed_over);
    sfxw::settings s = proc::test_settings();
    s.extract_option = 'n';
    dir.write("test.exe", proc::make_sfx(a, s), true);
    std::string into = dir.make_dir("into");
    for (unsigned n = 0; n <= 59 * 256 + 99; ++n) {
        char name[16];
        snprintf(name, sizeof name, "$%07u.ZAF", n);
        dir.write_text(std::string("into/") + name, "planted\n");
    }
    run_result r = proc::run_pack({"extract", "test.exe", "-C", "into"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(kit::contains(r.err, "remain in")) << r.err;
    EXPECT_EQ(kit::list_dir(into).size(), 59u * 256 + 100);
    EXPECT_EQ(dir.read_text("into/$0000000.ZAF"), "planted\n");
}

}  // namespace
