// What the Windows build does differently, run under wine: CR LF on the message streams, the
// names Windows will not take, the real drive in the disk-full message, a start folder whose
// name the code page cannot spell, a Windows self-extracting file made and read by the tool of
// this system, and the key and Ctrl-C through wine's console. Skipped on a native run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/harness.h"
#include "process/wine_mode.h"

namespace {

using proc::bytes;
using kit::bytes_of;

const int32_t T1 = 1262304000;  // 2010-01-01 00:00:00 UTC

#define SKIP_UNLESS_WINDOWS_BUILD() \
    if (!proc::wine::active()) GTEST_SKIP() << "runs only against the Windows build (ZAF_TEST_WINE)"

// The message streams are in text mode: every line ends in CR LF, and no line feed is bare.
TEST(WindowsText, MessagesEndInCrLf) {
    SKIP_UNLESS_WINDOWS_BUILD();
    kit::scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", bytes_of("one\ntwo\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    dir.write("bare.exe", proc::stub_image(), true);

    proc::wine::keep_raw_text(true);
    proc::run_result ok = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y"));
    proc::run_result bare = proc::run(proc::sfx_options(dir.file("bare.exe"), {}, dir.path(), ""));
    proc::wine::keep_raw_text(false);

    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out,
              "Test archive.\r\nSecond line.\r\n\r\n"
              "This program self-extracts to the current directory ...\r\n\r\n"
              "Continue (y,N) ? \r\n\r\n"
              "Extracting: A.TXT         -      \b\b\b\bVerified.\r\n");
    EXPECT_EQ(dir.read_text("A.TXT"), "one\ntwo\n") << "the file itself is written as it is stored";
    EXPECT_EQ(bare.status, 44);
    EXPECT_EQ(bare.err, "ERROR: " + proc::wine::windows_path(dir.file("bare.exe")) +
                            " not an ZAF archive file or is corrupted.\r\n");
}

// Names Windows reserves or cannot hold are skipped with the unsafe-name message and 43;
// names that only resemble them are extracted.
struct name_case {
    const char* name;
    bool safe;
};

void PrintTo(const name_case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name) << (c.safe ? ", extracted" : ", skipped");
}

class WindowsNames : public ::testing::TestWithParam<name_case> {};

TEST_P(WindowsNames, ReservedOrImpossibleNamesAreSkipped) {
    SKIP_UNLESS_WINDOWS_BUILD();
    const name_case& c = GetParam();
    kit::scratch_dir dir;
    std::string work = dir.make_dir("work");
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry(c.name, bytes_of("data\n"), T1));
    a.entries.push_back(sfxw::stored_entry("AFTER.TXT", bytes_of("after\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {"!"}, work, ""));
    std::vector<std::string> expected = {"AFTER.TXT"};
    if (c.safe) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        expected.push_back(c.name);
        std::sort(expected.begin(), expected.end());
    } else {
        EXPECT_EQ(r.status, 43) << r.out << r.err;
    }
    // Quiet mode says nothing; the normal mode names the entry.
    proc::run_result loud = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.make_dir("loud"), "y"));
    std::string message = std::string("ERROR: Unsafe file name ") + c.name + " ... Skipping\n";
    EXPECT_EQ(loud.out.find(message) != std::string::npos, !c.safe) << loud.out;
    EXPECT_EQ(kit::list_dir(work), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsNames,
    ::testing::Values(name_case{"CON", false}, name_case{"con.txt", false}, name_case{"NUL", false},
                      name_case{"AUX.DAT", false}, name_case{"PRN", false}, name_case{"COM1", false},
                      name_case{"lpt9.log", false}, name_case{"COM1.A.B", false}, name_case{"NAME.", false},
                      name_case{"NAME ", false}, name_case{"A?B", false}, name_case{"A*B", false},
                      name_case{"A<B", false}, name_case{"A|B", false}, name_case{"COM10", true},
                      name_case{"CONFIG.SYS", true}, name_case{"LPT.TXT", true}, name_case{"NULL", true},
                      name_case{"CON .TXT", false}, name_case{"NUL .TXT", false}, name_case{"AUX  .X", false},
                      name_case{"COM1 .TXT", false}, name_case{"CONIN$", false}, name_case{"CONOUT$", false},
                      name_case{"COM0", false}, name_case{"LPT0", false}, name_case{"CLOCK$", false},
                      name_case{"COM\xB9", false}, name_case{"CONIN$X", true}),
    [](const ::testing::TestParamInfo<name_case>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n + (info.param.safe ? "_Extracted" : "_Skipped") + std::to_string(info.index);
    });

// The disk-full message names the drive that holds the temporary file, as wine maps it.
TEST(WindowsDrive, DiskFullNamesTheDriveOfTheTemporaryFile) {
    SKIP_UNLESS_WINDOWS_BUILD();
    kit::scratch_dir dir;
    char drive = proc::wine::drive_of_path(dir.path());
    ASSERT_NE(drive, '?') << "wine shows " << dir.path() << " under no drive";
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("BIG.DAT", kit::random_bytes(400000, 1), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "y");
    o.file_size_limit = 300000;
    proc::run_result r = proc::run(o);
    EXPECT_EQ(r.status, 25);
    EXPECT_EQ(r.err, std::string("ERROR: Out of disk space on drive ") + drive + ":, giving up.\n");
    EXPECT_EQ(kit::list_dir(dir.path()), std::vector<std::string>{"test.exe"});
}

// Started from a folder whose name the ANSI code page cannot spell, the program still finds
// itself and extracts into the current directory.
TEST(WindowsStartPath, FindsItselfInAFolderWithANameOutsideTheCodePage) {
    SKIP_UNLESS_WINDOWS_BUILD();
    kit::scratch_dir dir;
    std::string folder = dir.make_dir("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0-\xE2\x82\xAC-\xE6\x96\x87");
    std::string work = dir.make_dir("work");
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", bytes_of("found\n"), T1));
    kit::write_file(folder + "/test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_result r = proc::run(proc::sfx_options(folder + "/test.exe", {"!"}, work, ""));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read_text("work/A.TXT"), "found\n");
    EXPECT_EQ(dir.mtime("work/A.TXT"), T1);
}

// zaf-pack of this system makes a Windows self-extracting file from the Windows stub, the file
// extracts under wine, and the tool lists, tests and extracts it.
TEST(WindowsStub, ToolOfThisSystemMakesAndReadsIt) {
    SKIP_UNLESS_WINDOWS_BUILD();
    kit::scratch_dir dir;
    dir.write_text("A.TXT", "alpha\n");
    const bytes noise = kit::random_bytes(70000, 2);
    dir.write("N.BIN", noise);
    auto tool = [&](const std::vector<std::string>& args) { return proc::run_pack(args, dir.path()); };
    // The tool of this system, whatever ZAF_TEST_PACK says.
    const char* pack = getenv("ZAF_TEST_PACK");
    std::string saved = pack ? pack : "";
    unsetenv("ZAF_TEST_PACK");
    proc::run_result made = tool({"create", "OUT.EXE", "--stub", proc::wine::stub_path(), "A.TXT", "N.BIN"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(dir.read("OUT.EXE").at(0), 'M') << "a Windows executable begins with MZ";
    EXPECT_EQ(tool({"list", "OUT.EXE"}).status, 0);
    EXPECT_EQ(tool({"test", "OUT.EXE"}).status, 0);
    dir.make_dir("by_tool");
    EXPECT_EQ(tool({"extract", "OUT.EXE", "-C", "by_tool"}).status, 0);
    if (!saved.empty()) setenv("ZAF_TEST_PACK", saved.c_str(), 1);

    std::string by_stub = dir.make_dir("by_stub");
    proc::run_result ran = proc::run(proc::sfx_options(dir.file("OUT.EXE"), {"!"}, by_stub, ""));
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    for (const std::string where : {"by_tool", "by_stub"}) {
        EXPECT_EQ(dir.read_text(where + "/A.TXT"), "alpha\n") << where;
        EXPECT_TRUE(dir.read(where + "/N.BIN") == noise) << where;
    }
}

// The key without echo and Ctrl-C through wine's console. Wine draws its console on the
// terminal with escape sequences, so the prompt is recognised by its "N" as wine draws it.
const std::string DRAWN_N = "\x1b[?25lN\x1b[?25h";

struct console_case {
    const char* label;
    std::string keys;
    int signal;
    int status;
    bool extracted;
};

void PrintTo(const console_case& c, std::ostream* os) { *os << c.label; }

class WindowsConsole : public ::testing::TestWithParam<console_case> {};

TEST_P(WindowsConsole, KeyAtTheQuestion) {
    SKIP_UNLESS_WINDOWS_BUILD();
    const console_case& c = GetParam();
    kit::scratch_dir dir;
    std::string work = dir.make_dir("work");
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", bytes_of("key\n"), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::pty_step step;
    step.wait_for = DRAWN_N;
    step.keys = c.keys;
    step.signal = c.signal;
    proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, work, "");
    o.timeout_seconds = 20;
    proc::wine::keep_raw_text(true);
    proc::pty_result p = proc::run_pty(o, {step});
    proc::wine::keep_raw_text(false);
    ASSERT_FALSE(p.run.timed_out) << p.run.out;
    EXPECT_TRUE(p.steps_done);
    EXPECT_EQ(p.run.status, c.status);
    EXPECT_EQ(dir.exists("work/A.TXT"), c.extracted);
    if (c.extracted) {
        EXPECT_EQ(dir.read_text("work/A.TXT"), "key\n");
    }
    EXPECT_EQ(kit::list_dir(work).size(), c.extracted ? 1u : 0u) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowsConsole,
    ::testing::Values(console_case{"KeyY", "y", 0, 0, true}, console_case{"KeyN", "n", 0, 0, false},
                      console_case{"ArrowKeyIsNo", "\x1b[A", 0, 0, false},
                      console_case{"FunctionKeyIsNo", "\x1bOP", 0, 0, false},
                      console_case{"CtrlC", "\x03", 0, 1, false},
                      console_case{"Sigint", "", SIGINT, 1, false}),
    [](const ::testing::TestParamInfo<console_case>& info) { return std::string(info.param.label); });

// Ctrl-C while a large entry is being extracted: status 1, and neither the temporary file
// nor a part of the entry is left.
TEST(WindowsConsoleInterrupt, CtrlCDuringExtractionLeavesNothing) {
    SKIP_UNLESS_WINDOWS_BUILD();
    kit::scratch_dir dir;
    std::string work = dir.make_dir("work");
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("BIG.TXT", kit::text_bytes(6000000, 3), T1));
    dir.write("test.exe", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, work, "");
    o.timeout_seconds = 60;
    proc::wine::keep_raw_text(true);
    // A percentage drawn: wine draws each write between hiding and showing the cursor, and the
    // progress text comes as one write or a character at a time, as the C runtime gives it.
    proc::pty_result p = proc::run_pty(o, {{DRAWN_N, false, "y", 0}, {"%\x1b[?25h", false, "\x03", 0}});
    proc::wine::keep_raw_text(false);
    ASSERT_FALSE(p.run.timed_out);
    EXPECT_TRUE(p.steps_done) << "the progress was not seen before the end";
    EXPECT_EQ(p.run.status, 1);
    EXPECT_EQ(kit::list_dir(work), std::vector<std::string>{}) << "a temporary or partial file is left";
}

}  // namespace
