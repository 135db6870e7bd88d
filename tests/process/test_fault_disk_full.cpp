// A disk that fills at every point where the program writes: the file size limit is stepped
// through the sizes at which the writes of an entry's temporary file begin and end (the
// output buffer of a compressed entry, the chunks of a stored one, the last short write),
// one below, at and one above each. The limit holds for every file the program writes, and
// each entry's temporary file starts empty, so the first entry larger than the limit ends the
// run with status 25 and its message; the entries before it are installed, the files under
// the later entries' names are untouched, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

const std::string DISK_FULL = "ERROR: Out of disk space on drive C:, giving up.\n";

// The sizes of the program's writes: a full output buffer of a compressed entry (63 KB), and
// a full chunk of the stored copy. Used only to choose the limits worth trying.
const uint64_t OUTPUT_BUFFER = 64512;
const uint64_t STORED_CHUNK = 45056;

struct member {
    sfxw::entry entry;
    bytes data;
    bool compressed;
    std::optional<bytes> old;  // the file under its name before the run
};

// Smallest first, so that raising the limit lets one more entry through at a time. Sizes
// that end inside a write, and sizes that are exact multiples of the write size, so that the
// last write is a full one (and the final flush of a compressed entry writes nothing).
std::vector<member> members() {
    const int32_t T = 1300000000;
    std::vector<member> v;
    auto add = [&](const std::string& name, bytes data, bool lzw, std::optional<bytes> old) {
        sfxw::entry e = lzw ? sfxw::lzw_entry(name, data, T + static_cast<int32_t>(v.size()))
                            : sfxw::stored_entry(name, data, T + static_cast<int32_t>(v.size()));
        v.push_back({e, data, lzw, old});
    };
    add("EMPTY.DAT", {}, false, bytes_of("old empty\n"));
    add("SMALL.TXT", kit::text_bytes(1000, 1), true, std::nullopt);
    add("EXACT.BIN", kit::random_bytes(2 * STORED_CHUNK, 2), false, bytes_of("old exact\n"));
    add("EXACTZ.TXT", kit::text_bytes(2 * OUTPUT_BUFFER, 4), true, std::nullopt);
    add("STORED.BIN", kit::random_bytes(250000, 3), false, bytes_of("old stored\n"));
    // Compressed, but random: its pieces are written from stored blocks.
    add("BLOCKS.BIN", kit::random_bytes(300000, 6), true, bytes_of("old blocks\n"));
    add("TEXT.TXT", kit::text_bytes(400000, 5), true, bytes_of("old text\n"));
    return v;
}

// 0, 1, and one below, at and one above every multiple of the two write sizes up to the
// total of the entries, and every entry's size, where its last write ends.
std::vector<uint64_t> limits(const std::vector<member>& ms) {
    std::set<uint64_t> s = {0, 1};
    uint64_t total = 0;
    for (const member& m : ms) total += m.data.size();
    std::vector<uint64_t> ends;
    for (uint64_t step : {OUTPUT_BUFFER, STORED_CHUNK})
        for (uint64_t e = step; e <= total; e += step) ends.push_back(e);
    for (const member& m : ms)
        if (!m.data.empty()) ends.push_back(m.data.size());
    for (uint64_t e : ends)
        for (uint64_t l : {e - 1, e, e + 1}) s.insert(l);
    s.insert(total);
    return std::vector<uint64_t>(s.begin(), s.end());
}

TEST(FaultDiskFull, AtEveryWritePoint) {
    if (proc::wine::active()) GTEST_SKIP() << "the file size limit: the POSIX build only";
    const std::vector<member> ms = members();
    sfxw::archive a;
    for (const member& m : ms) a.entries.push_back(m.entry);
    sfxw::settings s = proc::test_settings();
    kit::scratch_dir dir;
    dir.write("test.exe", proc::make_sfx(a, s), true);
    const bytes bystander = bytes_of("not in the archive\n");

    // Every limit in normal mode and in quiet mode; under the sanitizers, whose runs are
    // slower, quiet mode takes every third limit.
    std::vector<std::pair<bool, uint64_t>> runs;
    const std::vector<uint64_t> sizes = limits(ms);
    for (bool quiet : {false, true})
        for (size_t k = 0; k < sizes.size(); ++k)
            if (!quiet || !FAULT_TESTS_SANITIZED || k % 3 == 0) runs.push_back({quiet, sizes[k]});

    int tried = 0, full = 0, lost = 0, temps = 0;
    for (const auto& run : runs) {
        bool quiet = run.first;
        uint64_t limit = run.second;
        std::string what = std::string(quiet ? "quiet, " : "") + "limit " + std::to_string(limit);
        std::string work = std::string(quiet ? "quiet-" : "at-") + std::to_string(limit);
        std::string cwd = dir.make_dir(work);
        dir.write(work + "/OTHER.TXT", bystander);
        for (const member& m : ms)
            if (m.old) dir.write(work + "/" + m.entry.name, *m.old);

        proc::run_options opt = proc::sfx_options(dir.file("test.exe"), quiet ? std::vector<std::string>{"!"}
                                                                              : std::vector<std::string>{},
                                                  cwd, "y");
        opt.file_size_limit = limit;
        proc::run_result r = proc::run(opt);
        ++tried;
        ASSERT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.signal, 0) << what;

        // The first entry that does not fit ends the run.
        size_t stop = 0;
        while (stop < ms.size() && ms[stop].data.size() <= limit) ++stop;
        bool fills = stop < ms.size();
        if (fills) ++full;
        EXPECT_EQ(r.status, fills ? 25 : 0) << what;
        // Quiet mode says nothing, but the status is the same.
        EXPECT_EQ(r.err, fills && !quiet ? DISK_FULL : "") << what;
        std::string out = s.banner + PROMPT_END + "\n\n";
        for (size_t i = 0; i < stop; ++i) out += extracting(ms[i].entry.name) + "\b\b\b\bVerified.\n";
        if (fills) out += extracting(ms[stop].entry.name);
        EXPECT_EQ(without_progress(r.out), quiet ? "" : out) << what;

        std::vector<std::string> expected = {"OTHER.TXT"};
        for (size_t i = 0; i < ms.size(); ++i) {
            const member& m = ms[i];
            std::string path = work + "/" + m.entry.name;
            if (i < stop) {
                expected.push_back(m.entry.name);
                EXPECT_TRUE(dir.read(path) == m.data) << what << ": " << m.entry.name << " is not the entry's bytes";
                EXPECT_EQ(dir.mtime(path), m.entry.mod_time) << what << ": " << m.entry.name;
            } else if (m.old) {
                expected.push_back(m.entry.name);
                bool kept = dir.exists(path) && dir.read(path) == *m.old;
                EXPECT_TRUE(kept) << what << ": the old " << m.entry.name << " was lost or changed";
                if (!kept) ++lost;
            }
        }
        if (!(dir.read(work + "/OTHER.TXT") == bystander)) {
            ADD_FAILURE() << what << ": OTHER.TXT changed";
            ++lost;
        }
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> present = kit::list_dir(dir.file(work));
        temps += static_cast<int>(std::count_if(present.begin(), present.end(), is_temp_name));
        EXPECT_EQ(present, expected) << what << ": the files in the directory";
        if (HasFailure()) break;
    }
    printf("disk-full write points: %d limits tried, %d filled the disk, %d pre-existing files lost or changed, "
           "%d temporary files left\n",
           tried, full, lost, temps);
    RecordProperty("write_points", tried);
}

}  // namespace
