// The extraction as a caller of the core runs it: a session of the test's own (its streams,
// directory, archive handle, channels and a report that records what it is told), and none
// of the stub's. Every entry's start, percentages, verdict and installation reach the report,
// in order; the stub's streams, totals and channels are not touched.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "codec/fast_loop.h"
#include "codec/lzw.h"
#include "extract/extract.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "sfx_writer.h"

namespace {

using bytes = std::vector<uint8_t>;

// What the report was told, one line per call.
std::vector<std::string> g_told;

void start(extraction_session&, const char* name) { g_told.push_back(std::string("start ") + name); }
void progress(extraction_session&, int percent) {
    // The percentages of one entry in one line.
    if (!g_told.empty() && g_told.back().rfind("progress", 0) == 0)
        g_told.back() += " " + std::to_string(percent);
    else
        g_told.push_back("progress " + std::to_string(percent));
}
void skipped(extraction_session&, entry_skip why, const char* name) {
    g_told.push_back("skipped " + std::to_string(static_cast<int>(why)) + " " + name);
}
void ended_early(extraction_session&) { g_told.push_back("ended early"); }
void verdict(extraction_session& s, const char* name, const char* reason) {
    g_told.push_back(std::string("verdict ") + name + " " + (reason ? reason : "intact"));
    if (reason != nullptr) ++s.errors;
}
bool replace_existing(extraction_session&) {
    g_told.push_back("asked");
    return false;
}
void installed(extraction_session&, const char* name) { g_told.push_back(std::string("installed ") + name); }
void not_installed(extraction_session&, const char* name, const char*) {
    g_told.push_back(std::string("not installed ") + name);
}
void disk_full(extraction_session&, const char*, char) { g_told.push_back("disk full"); }

const extraction_report recording = {start, progress, skipped, ended_early, verdict, replace_existing, installed,
                                     not_installed, disk_full};

TEST(ExtractionSession, TellsTheReportEveryStepAndTouchesNoStubState) {
    kit::scratch_dir dir;
    const bytes text = kit::text_bytes(200000, 3);  // long enough for percentages
    sfxw::archive a;
    a.stub = bytes(100, 0x90);  // no entry at data offset 0, which extraction passes over
    a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", text, 1300000000));
    sfxw::entry bad = sfxw::stored_entry("BAD.BIN", bytes(1000, 7));
    bad.crc ^= 1;
    a.entries.push_back(bad);
    a.entries.push_back(sfxw::stored_entry("../OUT", bytes(10, 1)));
    a.entries.push_back(sfxw::stored_entry("SHORT.BIN", bytes(10, 2)));
    a.entries.back().original_size = 100000;  // the archive ends long before
    dir.write("ARC.EXE", sfxw::build(a));
    dir.write("BAD.BIN", bytes{1, 2, 3});  // an existing file the corrupted entry meets

    plat::handle archive = plat::open_read(dir.file("ARC.EXE").c_str());
    ASSERT_GE(archive, 0);
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    ASSERT_GE(locate_directory(archive, trailer), 0);
    bytes records(4 * DIR_ENTRY_SIZE);
    ASSERT_EQ(plat::read(archive, records.data(), static_cast<unsigned>(records.size())), records.size());

    // The session's own channels: buffers, workspace and an arena for the tables.
    std::unique_ptr<fast_workspace> work(new fast_workspace);
    bytes in_buf(4096), out_buf(4096), arena_block(2 * TABLE_SIZE);
    arena_state own_arena{arena_block.data(), static_cast<uint32_t>(arena_block.size()), 0};
    entry_channel c;
    c.io.in.buf = in_buf.data();
    c.io.in.size = 4096;
    c.io.out.buf = out_buf.data();
    c.io.out.size = 4096;
    c.decoder.work = work.get();
    c.decoder.arena = &own_arena;

    FILE* out = tmpfile();
    FILE* err = tmpfile();
    extraction_session s;
    s.out = out;
    s.err = err;
    s.progress = out;
    s.directory = records.data();
    s.entry_count = 4;
    s.archive = archive;
    s.archive_path = "ARC.EXE";
    s.settings = extract_settings{0, ASK_USER, false};
    s.report = &recording;
    attach_channel(s, c);

    const int16_t errors_before = error_total, warnings_before = warning_total;
    const uint32_t stub_arena_used = arena.used;
    char saved_temp[13];
    memcpy(saved_temp, temp_path, sizeof saved_temp);
    format_temp_name(77, temp_path);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    g_told.clear();
    extract_chosen(s);
    ASSERT_EQ(chdir(cwd), 0);
    memcpy(temp_path, saved_temp, sizeof saved_temp);

    ASSERT_EQ(g_told.size(), 12u) << ::testing::PrintToString(g_told);
    EXPECT_EQ(g_told[0], "start TEXT.TXT");
    EXPECT_EQ(g_told[1].rfind("progress ", 0), 0u) << g_told[1];
    EXPECT_EQ(g_told[2], "verdict TEXT.TXT intact");
    EXPECT_EQ(g_told[3], "installed TEXT.TXT");
    EXPECT_EQ(g_told[4], "start BAD.BIN");
    EXPECT_EQ(g_told[5], "verdict BAD.BIN CRC error");
    EXPECT_EQ(g_told[6], "asked");  // and told no: the existing file stays
    EXPECT_EQ(g_told[7], "skipped " + std::to_string(SKIP_UNSAFE_NAME) + " ../OUT");
    EXPECT_EQ(g_told[8], "start SHORT.BIN");
    EXPECT_EQ(g_told[9], "ended early");
    // The copy read on into the directory: a CRC error; with no file of the name before, the
    // corrupted file stays under it.
    EXPECT_EQ(g_told[10], "verdict SHORT.BIN CRC error");
    EXPECT_EQ(g_told[11], "installed SHORT.BIN");

    EXPECT_EQ(dir.read("TEXT.TXT"), text);
    EXPECT_EQ(dir.read("BAD.BIN"), (bytes{1, 2, 3}));
    EXPECT_EQ(s.errors, 2);
    EXPECT_EQ(s.warnings, 0);
    // Nothing of the stub's: its totals, its arena, and the session's streams (the report
    // printed nothing).
    EXPECT_EQ(error_total, errors_before);
    EXPECT_EQ(warning_total, warnings_before);
    EXPECT_EQ(arena.used, stub_arena_used);
    EXPECT_EQ(own_arena.used, 0u);
    EXPECT_EQ(ftell(out), 0);
    EXPECT_EQ(ftell(err), 0);
    fclose(out);
    fclose(err);
    plat::close(archive);
}

}  // namespace
