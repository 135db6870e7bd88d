// zaf-pack's own messages: a file cut short said to be probably truncated, the system's
// reason when create cannot write, the executable bit that an entry cannot keep, and the
// progress line wiped before the result lines on a terminal.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/records.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

const std::string TRUNCATED_HINT =
    " holds the extraction program but no archive trailer at its end: it is probably truncated";

sfxw::archive two_files() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("ONE.TXT", zp::text(3000), 1));
    a.entries.push_back(sfxw::lzw_entry("TWO.TXT", zp::text(9000, 2), 2));
    return a;
}

// Each row: a file, and whether the commands call it probably truncated after the
// extraction program's own message.
TEST(ZafPackMessages, FileCutShortIsProbablyTruncated) {
    scratch_dir dir;
    bytes good = proc::make_sfx(two_files(), proc::test_settings());
    sfxw::archive bad_count = two_files();
    bad_count.entry_count = 301;
    struct row {
        std::string label;
        bytes file;
        bool hint;
    };
    const std::vector<row> rows = {
        {"LastHundredBytesCut", bytes(good.begin(), good.end() - 100), true},
        {"TrailerHalfCut", bytes(good.begin(), good.end() - ARCHIVE_TRAILER_SIZE / 2), true},
        {"CutInsideTheData", bytes(good.begin(), good.begin() + static_cast<long>(proc::stub_image().size()) + 100),
         true},
        {"NoStubAtAll", zp::text(5000), false},
        {"TrailerWithAnImpossibleCount", proc::make_sfx(bad_count, proc::test_settings()), false},
    };
    for (const row& r : rows) {
        dir.write("CUT.EXE", r.file);
        for (const char* command : {"list", "test", "extract"}) {
            proc::run_result x = pack({command, "CUT.EXE"}, dir.path());
            EXPECT_EQ(x.status, 3) << r.label << " " << command;
            std::string core = "ERROR: CUT.EXE not an ZAF archive file or is corrupted.\n";
            ASSERT_TRUE(contains(x.err, core)) << r.label << " " << command << "\n" << x.err;
            if (r.hint) {
                EXPECT_EQ(x.err, core + "ERROR: CUT.EXE" + TRUNCATED_HINT +
                                     " (cut short while it was copied or downloaded)\n")
                    << r.label << " " << command;
            } else {
                EXPECT_EQ(x.err, core) << r.label << " " << command;
            }
        }
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"CUT.EXE"});
}

// A full disk (a file size limit here) at create: the output's own path and the system's
// reason, never a drive letter.
TEST(ZafPackMessages, CreateSaysWhyItCannotWrite) {
    scratch_dir dir;
    dir.write("BIG.TXT", zp::text(300000));
    proc::run_options o;
    o.program = ZAF_PACK_PATH;
    o.argv = {"zaf-pack", "create", "OUT.EXE", "BIG.TXT", "--method", "stored"};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    // Room for the stub that create takes by default (the one beside zaf-pack), not the data.
    o.file_size_limit = std::filesystem::file_size(ZAF_SFX_PATH) + 1000;
    proc::run_result x = proc::run(o);
    EXPECT_EQ(x.status, 5);
    EXPECT_EQ(x.err, "ERROR: OUT.EXE: cannot write ./.OUT.EXE.zaf-pack-0 (File too large)\n");
    EXPECT_FALSE(contains(x.err, "drive"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.TXT"});
}

// The format keeps no permissions: create warns, once for each entry, when a file's
// executable bit will be lost, and is silent otherwise.
TEST(ZafPackMessages, CreateWarnsWhenTheExecutableBitIsLost) {
    struct row {
        bool executable;
        std::string warning;
    };
    for (const row& r : {row{false, ""},
                         row{true, "WARNING: RUN.SH: is executable; an entry keeps no permissions, so RUN.SH will be "
                                   "extracted without its executable bit\n"}}) {
        scratch_dir dir;
        dir.write("RUN.SH", kit::bytes_of("#!/bin/sh\necho hi\n"), r.executable);
        dir.write("DATA.TXT", zp::text(10));
        proc::run_result made = pack({"create", "OUT.EXE", "RUN.SH", "DATA.TXT"}, dir.path());
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, r.warning);
        dir.make_dir("out");
        EXPECT_EQ(pack({"extract", "OUT.EXE", "-C", "out"}, dir.path()).status, 0);
        EXPECT_FALSE(zp::executable(dir.file("out/RUN.SH"))) << "what the warning says";
    }
}

// On a terminal the progress line is wiped before each result line, so that the two never
// share a line.
TEST(ZafPackMessages, ProgressLineIsWipedBeforeEachResultLine) {
    scratch_dir dir;
    dir.write("BIG.BIN", zp::text(5 * 1024 * 1024));
    dir.write("SMALL.TXT", zp::text(100));
    proc::run_options o;
    o.program = ZAF_PACK_PATH;
    o.argv = {"zaf-pack", "create", "OUT.EXE", "BIG.BIN", "SMALL.TXT", "--method", "stored"};
    o.cwd = dir.path();
    o.timeout_seconds = 120;
    proc::pty_result r = proc::run_pty(o, {});
    ASSERT_EQ(r.run.status, 0) << r.run.out;
    const std::string& out = r.run.out;
    std::string first = "\rPacking   0%  (1 of 2) BIG.BIN     ";
    std::string second = "\rPacking  99%  (2 of 2) SMALL.TXT   ";
    std::string wipe = "\r" + std::string(first.size() - 1, ' ') + "\r";
    EXPECT_TRUE(contains(out, first + wipe + "BIG.BIN          5242880 ->    5242880  stored\n")) << out;
    EXPECT_TRUE(contains(out, second + wipe + "SMALL.TXT            100 ->        100  stored\n")) << out;
    EXPECT_TRUE(contains(out, "\nOUT.EXE: 2 entries, ")) << out;
}

}  // namespace
