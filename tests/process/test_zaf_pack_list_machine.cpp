// zaf-pack list for scripts (--porcelain: one tab-separated record per entry, fixed fields)
// and the heading of the human listing's ratio column.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

std::string row(const std::string& name, long original, long packed, const std::string& method, long time,
                unsigned crc, const char* chosen) {
    char text[200];
    snprintf(text, sizeof text, "%s\t%ld\t%ld\t%s\t%ld\t%04X\t%s\n", name.c_str(), original, packed, method.c_str(),
             time, crc, chosen);
    return text;
}

TEST(ZafPackListMachine, PorcelainGivesEveryFieldOfEveryRecord) {
    scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", zp::text(20000), 951782400));
    a.entries.push_back(sfxw::stored_entry("RAW.BIN", zp::text(77, 3), -86401));
    a.entries.push_back(sfxw::stored_entry("ODD.X", zp::text(10, 4), 7));
    a.entries.back().method = 0x07;
    a.entries.push_back(sfxw::stored_entry("ZERO.DAT", zp::text(10, 5), 8));
    a.entries.back().data_offset = 0;
    // A name with a tab, a backslash and a byte above 127: each becomes \xNN.
    a.entries.push_back(sfxw::stored_entry("A\tB\\C\xE9", zp::text(3, 6), 9));
    sfxw::settings s = proc::test_settings();
    s.extract_option = 'n';
    dir.write("M.EXE", proc::make_sfx(a, s), true);

    proc::run_result listed = pack({"list", "--porcelain", "M.EXE"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const sfxw::entry& t = a.entries[0];
    std::string want = row("TEXT.TXT", 20000, static_cast<long>(t.data.size()), "lzw", 951782400, t.crc, "yes") +
                       row("RAW.BIN", 77, 77, "stored", -86401, a.entries[1].crc, "yes") +
                       row("ODD.X", 10, 10, "unknown-0x07", 7, a.entries[2].crc, "yes") +
                       row("ZERO.DAT", 10, 10, "stored", 8, a.entries[3].crc, "no") +
                       row("A\\x09B\\x5CC\\xE9", 3, 3, "stored", 9, a.entries[4].crc, "yes");
    EXPECT_EQ(listed.out, want);
    for (const auto& fields : zp::porcelain_rows(listed.out)) EXPECT_EQ(fields.size(), 7u) << fields[0];
}

// Warnings stay on standard error in the tool's words; standard output holds
// the records only, and the status says damage was found.
TEST(ZafPackListMachine, PorcelainKeepsWarningsOffStandardOutput) {
    scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("GOOD.TXT", zp::text(50), 5));
    a.entries.push_back(sfxw::stored_entry("BAD.TXT", zp::text(50), 5));
    a.entries.back().data_offset = 0x7FFFFFF0;
    dir.write("W.EXE", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_result listed = pack({"list", "W.EXE", "--porcelain"}, dir.path());
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.out, row("GOOD.TXT", 50, 50, "stored", 5, a.entries[0].crc, "yes"));
    EXPECT_EQ(listed.err,
              "WARNING: W.EXE: damaged directory (record 2, BAD.TXT, points outside the file's data); that entry is "
              "left out\n");

    proc::run_result missing = pack({"list", "--porcelain", "NONE.EXE"}, dir.path());
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, "");
}

// The human listing heads its ratio column "Packed%": the packed size as a percentage of the
// original, which readers of other archivers' "saved" columns would otherwise misread.
TEST(ZafPackListMachine, HumanListingLabelsItsRatioColumn) {
    scratch_dir dir;
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("TEXT.TXT", zp::text(20000), 951782400));
    dir.write("H.EXE", proc::make_sfx(a, proc::test_settings()), true);
    proc::run_result listed = pack({"list", "H.EXE"}, dir.path());
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(contains(listed.out,
                         "\nName            Original      Packed  Method          Packed%  Date and time (UTC)  CRC\n"))
        << listed.out;
    size_t packed = a.entries[0].data.size();
    char line[200];
    snprintf(line, sizeof line, "TEXT.TXT           20000  %10zu  lzw             %6zu%%  2000-02-29 00:00:00  %04X\n",
             packed, (packed * 100 + 10000) / 20000, a.entries[0].crc);
    EXPECT_TRUE(contains(listed.out, line)) << listed.out << "\nwanted: " << line;
}

}  // namespace
