// Damaged self-extracting files: a good file cut at every offset of its directory, trailer
// and the bytes after it and at many offsets of its data, and the same file with single bits
// flipped in its directory, its trailer, its data and the bytes after it. Each damaged file is
// written into the scratch directory and run in quiet mode in a subdirectory that holds an
// old file under one entry's name and a file of its own.
//
// What the run must do is worked out from the layout rules by a small model of the reader
// below: where the last "ZAF" in the final 2515 bytes lies, what the trailer then says, which
// records pass their checks, and, for each record taken, which bytes extraction reads, their
// CRC and count against the record, and so which file it leaves under which name. Only the
// output of the decoder for a damaged stream is beyond the model: such a file is checked for
// being there, not for its bytes. Every run is also checked for what holds whatever the
// damage: no crash, quiet output, no temporary file, nothing written outside the directory,
// the file of its own untouched, the old file under the entry's name replaced only by a
// verified file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/archive_model.h"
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
namespace fs = std::filesystem;

// Fewer cases under the sanitizers, whose runs are several times slower: fewer sampled data
// offsets, and every third bit of the directory and the trailer instead of every bit (a
// stride prime to 8, so that each bit position of a byte is still flipped somewhere).
const int DATA_CUTS = FAULT_TESTS_SANITIZED ? 120 : 360;
const int DATA_FLIPS = FAULT_TESTS_SANITIZED ? 150 : 500;
const size_t FLIP_STRIDE = FAULT_TESTS_SANITIZED ? 3 : 1;

// The reader's and the copy's fixed sizes.
const size_t SEARCH_SPAN = 2515;
const size_t TRAILER = 27;
const size_t RECORD = 34;
const int32_t MAX_ENTRIES = 300;
const int64_t STORED_CHUNK = 45056;

int32_t le32(const bytes& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// ---- the good file ----

struct good_file {
    bytes sfx;
    size_t stub_size = 0;
    size_t directory = 0;  // where the directory begins
    size_t end = 0;        // where the archive ends, just past the magic
    std::vector<sfxw::entry> entries;
    std::map<bytes, bytes> streams;  // each compressed entry's stored bytes and what they expand to
    std::string old_name;            // the entry under whose name an old file lies
    bytes old_bytes;
    bytes old_name_entry;            // that entry's own bytes
    bytes own_bytes;                 // OWN.TXT, a file of the directory's own
};

const good_file& good() {
    static const good_file g = [] {
        good_file f;
        const int32_t T = 1200000000;
        bytes a = kit::text_bytes(700, 21);
        bytes b = kit::text_bytes(6000, 22);
        bytes c = kit::random_bytes(300, 23);
        f.entries.push_back(sfxw::stored_entry("A.TXT", a, T));
        f.entries.push_back(sfxw::lzw_entry("B.TXT", b, T + 1));
        f.entries.push_back(sfxw::stored_entry("C.BIN", c, T + 2));
        f.streams[f.entries[1].data] = b;
        sfxw::archive arc;
        arc.entries = f.entries;
        arc.after_trailer = bytes_of("bytes after the trailer, never read by the program.\n");
        f.sfx = proc::make_sfx(arc, proc::test_settings());
        f.stub_size = proc::stub_image().size();
        f.end = f.sfx.size() - arc.after_trailer.size();
        f.directory = f.end - TRAILER - RECORD * f.entries.size();
        f.old_name = "B.TXT";
        f.old_name_entry = b;
        f.old_bytes = bytes_of("the old B.TXT, to be kept unless a verified B.TXT replaces it\n");
        f.own_bytes = bytes_of("a file of the directory's own\n");
        return f;
    }();
    return g;
}

// ---- the model ----

struct file_state {
    std::optional<bytes> content;  // none: a damaged stream's output, not foreseen
    std::optional<int32_t> mtime;  // the entry's time, for a file the run installed
};

struct prediction {
    bool exact = true;  // false: an outcome hangs on the decoder's output (a CRC that matches by chance)
    int status = 0;
    std::map<std::string, file_state> files;  // the directory afterwards
};

// The stored bytes that extraction reads for one record, and the count it compares.
struct read_result {
    bytes data;
    bool early_end_warning = false;  // the stored copy met the end of the file between chunks
};

read_result read_stored(const bytes& file, int64_t offset, int32_t count) {
    read_result r;
    int64_t avail = static_cast<int64_t>(file.size()) - offset;
    int64_t copied = 0, pos = offset;
    while (copied < count) {
        int64_t request = std::min<int64_t>(STORED_CHUNK, count - copied);
        int64_t got = std::min<int64_t>(request, avail);
        if (got <= 0) {
            r.early_end_warning = true;
            break;
        }
        r.data.insert(r.data.end(), file.begin() + pos, file.begin() + pos + got);
        pos += got;
        avail -= got;
        copied += STORED_CHUNK;
    }
    return r;
}

prediction predict(const bytes& file, const good_file& g, const std::map<std::string, bytes>& before) {
    prediction p;
    for (const auto& f : before) p.files[f.first] = {f.second, std::nullopt};
    const int64_t n = static_cast<int64_t>(file.size());

    // The directory as the independent model reads it: status, warnings, accepted records.
    const kit::directory_model m = kit::model_directory(file.data(), file.size());
    if (m.status != 0) {
        p.status = m.status;
        return p;
    }
    int errors = 0, warnings = m.warnings;
    std::vector<bytes> records;
    for (const auto& rec : m.records) records.emplace_back(rec.begin(), rec.end());

    // The extract option of the test settings is 'y': records at offset 0 are extracted too.
    for (const bytes& rec : records) {
        std::string name;
        for (size_t k = 0; k < 13 && rec[k] != 0; ++k) name += static_cast<char>(rec[k]);
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) {
            errors += 43;
            continue;
        }
        bool existed = p.files.count(name) != 0;
        int32_t original = le32(rec, 13), mod_time = le32(rec, 17), packed = le32(rec, 21), offset = le32(rec, 25);
        uint16_t crc = le16(rec, 32);
        int method = rec[29] & 0x0F;
        std::optional<bytes> output;
        bool crc_ok = false, size_ok = false;
        if (method == 2) {
            read_result r = read_stored(file, offset, original);
            if (r.early_end_warning) warnings += 72;
            crc_ok = sfxw::crc_of(r.data) == crc;
            size_ok = r.data.size() == static_cast<uint32_t>(original);
            output = r.data;
        } else if (method == 1) {
            int64_t stop = std::min<int64_t>(static_cast<int64_t>(offset) + packed, n);
            bytes in(file.begin() + offset, file.begin() + stop);
            crc_ok = sfxw::crc_of(in) == crc;
            auto known = g.streams.find(in);
            if (known != g.streams.end()) {
                output = known->second;
                size_ok = known->second.size() == static_cast<uint32_t>(original);
            } else if (crc_ok) {
                // A damaged stream whose CRC matches by chance: only its decoding tells.
                p.exact = false;
            }
        } else {
            warnings += 66;
            continue;
        }
        bool verified = crc_ok && size_ok && output.has_value();
        if (!verified) {
            errors += 43;
            if (existed) continue;  // quiet mode keeps the file that was there
        }
        p.files[name] = {output, mod_time};
    }
    if (errors != 0)
        p.status = errors > 79 ? 2 : errors;
    else if (warnings != 0)
        p.status = warnings > 79 ? 3 : warnings;
    else
        p.status = 0;
    return p;
}

// ---- running a damaged file ----

const std::set<int> DOCUMENTED = {0, 2, 3, 41, 42, 43, 44, 45, 47, 66, 70, 71, 72};

struct sweep {
    std::string label;
    int tried = 0, exact = 0, failed = 0, lost = 0, temps = 0;
    std::map<int, int> statuses;  // a signal that ended the run counts as its negative

    explicit sweep(std::string what) : label(std::move(what)) {}

    void print() const {
        std::string dist;
        for (const auto& s : statuses) dist += " " + std::to_string(s.first) + ":" + std::to_string(s.second);
        printf("%s: %d tried (%d predicted exactly), %d failed, %d pre-existing files lost or changed, "
               "%d temporary files left; statuses%s\n",
               label.c_str(), tried, exact, failed, lost, temps, dist.c_str());
    }
};

// Runs one damaged file and checks it; a failing case keeps its file as repro-<what>.exe.
void run_damaged(const kit::scratch_dir& dir, const bytes& file, const std::string& what, sweep* s) {
    const good_file& g = good();
    std::error_code ec;
    fs::remove_all(dir.file("case"), ec);
    dir.make_dir("case/work");
    dir.write("case/damaged.exe", file, true);
    std::map<std::string, bytes> before = {{g.old_name, g.old_bytes}, {"OWN.TXT", g.own_bytes}};
    for (const auto& f : before) dir.write("case/work/" + f.first, f.second);

    int failures_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    proc::run_result r = proc::run(proc::sfx_options(dir.file("case/damaged.exe"), {"!"}, dir.file("case/work"), ""));
    ++s->tried;
    ++s->statuses[r.signal != 0 ? -r.signal : r.status];
    prediction p = predict(file, g, before);
    if (p.exact) ++s->exact;

    EXPECT_FALSE(r.timed_out) << what;
    EXPECT_EQ(r.signal, 0) << what << ": ended by a signal";
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(kit::list_dir(dir.file("case")), (std::vector<std::string>{"damaged.exe", "work"}))
        << what << ": something was written outside the directory";
    std::vector<std::string> present = kit::list_dir(dir.file("case/work"));
    for (const std::string& n : present) {
        if (is_temp_name(n)) {
            ADD_FAILURE() << what << ": temporary file " << n << " left behind";
            ++s->temps;
        }
    }
    if (!(dir.read("case/work/OWN.TXT") == g.own_bytes)) {
        ADD_FAILURE() << what << ": OWN.TXT changed";
        ++s->lost;
    }
    // The old file goes only for a verified entry of its name, which holds the entry's bytes.
    bytes now = dir.exists("case/work/" + g.old_name) ? dir.read("case/work/" + g.old_name) : bytes();
    if (!(now == g.old_bytes) && !(now == g.old_name_entry)) {
        ADD_FAILURE() << what << ": the old " << g.old_name << " was replaced by other bytes (" << now.size() << ")";
        ++s->lost;
    }

    if (p.exact) {
        EXPECT_EQ(r.status, p.status) << what;
        std::vector<std::string> expected;
        for (const auto& f : p.files) expected.push_back(f.first);
        EXPECT_EQ(present, expected) << what << ": the files in the directory";
        for (const auto& f : p.files) {
            std::string path = "case/work/" + f.first;
            if (!dir.exists(path)) continue;
            if (f.second.content) {
                EXPECT_TRUE(dir.read(path) == *f.second.content) << what << ": " << f.first << " has other bytes";
            }
            if (f.second.mtime && *f.second.mtime >= 0) {
                EXPECT_EQ(dir.mtime(path), *f.second.mtime) << what << ": the time of " << f.first;
            }
        }
    } else {
        EXPECT_TRUE(DOCUMENTED.count(r.status) != 0) << what << ": status " << r.status;
    }

    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failures_before) {
        ++s->failed;
        std::string name = what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '-';
        dir.write("repro-" + name + ".exe", file, true);
    }
}

// ---- the sweeps ----

// One damaged file: the good one cut to a length, or with one bit flipped.
struct damage {
    size_t at;     // the length cut to, or the byte whose bit is flipped
    int bit = -1;  // the bit flipped; -1 for a cut
};

bytes damaged(const bytes& good, const damage& d) {
    if (d.bit < 0) return bytes(good.begin(), good.begin() + static_cast<long>(d.at));
    bytes file = good;
    file[d.at] ^= static_cast<uint8_t>(1u << d.bit);
    return file;
}

std::string describe(const damage& d) {
    if (d.bit < 0) return "cut at " + std::to_string(d.at);
    return "bit " + std::to_string(d.bit) + " of byte " + std::to_string(d.at);
}

std::vector<damage> cuts(size_t shortest, size_t longest) {
    std::vector<damage> v;
    for (size_t len = shortest; len <= longest; ++len) v.push_back({len});
    return v;
}

std::vector<damage> every_bit(size_t from, size_t to) {
    std::vector<damage> v;
    for (size_t b = from * 8; b < to * 8; b += FLIP_STRIDE) v.push_back({b / 8, static_cast<int>(b % 8)});
    return v;
}

struct sweep_case {
    const char* name;
    const char* what;      // the sweep's summary line
    const char* property;  // the test property that records how many files were run
    std::function<std::vector<damage>(const good_file&)> damages;
};

void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.name; }

const sweep_case kSweeps[] = {
    {"CutInTheDirectoryTrailerAndAfter", "cuts in the directory, the trailer and the bytes after it",
     "truncations_directory_trailer", [](const good_file& g) { return cuts(g.directory, g.sfx.size()); }},
    {"CutInTheDataAndTheStub", "cuts in the data and the end of the stub", "truncations_data",
     [](const good_file& g) {
         std::set<size_t> lengths;
         // The end of the stub's image, where no archive can be found yet, and each entry's
         // first and last bytes.
         for (size_t back : {SEARCH_SPAN + 1, SEARCH_SPAN, size_t(256), size_t(3), size_t(1)})
             lengths.insert(g.stub_size - back);
         for (size_t k = 0; k < g.entries.size(); ++k) {
             size_t start = static_cast<size_t>(le32(g.sfx, g.directory + k * RECORD + 25));
             size_t size = g.entries[k].data.size();
             for (size_t len : {start, start + 1, start + size - 1, start + size}) lengths.insert(len);
         }
         // And a spread over the whole data region.
         for (int k = 0; k < DATA_CUTS; ++k)
             lengths.insert(g.stub_size + (g.directory - g.stub_size) * k / DATA_CUTS);
         std::vector<damage> v;
         for (size_t len : lengths) v.push_back({len});
         return v;
     }},
    {"EveryBitOfTheDirectory", "bit flips in the directory", "flips_directory",
     [](const good_file& g) { return every_bit(g.directory, g.end - TRAILER); }},
    {"EveryBitOfTheTrailerAndAfter", "bit flips in the trailer and the bytes after it", "flips_trailer",
     [](const good_file& g) { return every_bit(g.end - TRAILER, g.sfx.size()); }},
    // A fixed seed, so that a failing case comes back on every run.
    {"SampledBitsOfTheData", "bit flips in the data", "flips_data",
     [](const good_file& g) {
         std::vector<damage> v;
         unsigned x = 20240611;
         for (int k = 0; k < DATA_FLIPS; ++k) {
             x = x * 1103515245u + 12345u;
             size_t at = g.stub_size + (x >> 8) % (g.directory - g.stub_size);
             x = x * 1103515245u + 12345u;
             v.push_back({at, static_cast<int>((x >> 16) % 8)});
         }
         return v;
     }},
};

class FaultDamage : public ::testing::TestWithParam<sweep_case> {
protected:
    void SetUp() override {
        if (proc::wine::active()) GTEST_SKIP() << "the POSIX build only";
    }
};

// Runs every damaged file of the sweep, and stops after a few failing ones, each with its
// reproducer kept.
TEST_P(FaultDamage, EachFileRunsAsTheModelForetells) {
    const sweep_case& c = GetParam();
    const good_file& g = good();
    kit::scratch_dir dir;
    sweep s{c.what};
    for (const damage& d : c.damages(g)) {
        if (s.failed >= 3) break;
        run_damaged(dir, damaged(g.sfx, d), describe(d), &s);
    }
    s.print();
    RecordProperty(c.property, s.tried);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FaultDamage, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<sweep_case>& info) { return info.param.name; });

}  // namespace
