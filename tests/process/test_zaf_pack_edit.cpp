// zaf-pack add and delete: entries added, replaced in any case of their name, kept when not
// older (--update) and deleted by name or pattern; the stub, its settings and the file's mode
// kept; every untouched entry copied byte for byte with its record pointing at its new data;
// files laid out otherwise written anew as create writes them; and what each refuses, leaving
// the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/records.h"
#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;
using zp::pack;

// A file as create lays it out: the stub, then each entry's data in directory order, the
// records of 34 bytes and the trailer of 27 at the very end.
struct record_view {
    std::string name;
    bytes raw;   // the 34 bytes of the record
    bytes data;  // the bytes extraction reads for it
};

struct layout_view {
    bool as_create_writes = false;  // the checks below all held
    std::string why_not;
    bytes stub;                     // every byte before the first entry's data
    std::vector<record_view> records;
};

layout_view read_layout(const bytes& file) {
    layout_view v;
    if (file.size() < ARCHIVE_TRAILER_SIZE) return v;
    const uint8_t* t = file.data() + file.size() - ARCHIVE_TRAILER_SIZE;
    if (t[24] != 'Z' || t[25] != 'A' || t[26] != 'F') {
        v.why_not = "no trailer at the end";
        return v;
    }
    if (trailer_size(t) != ARCHIVE_TRAILER_SIZE || trailer_entry_size(t) != DIR_ENTRY_SIZE) {
        v.why_not = "a trailer or records of other sizes";
        return v;
    }
    size_t count = static_cast<size_t>(trailer_entry_count(t));
    size_t d = file.size() - ARCHIVE_TRAILER_SIZE - count * DIR_ENTRY_SIZE;
    size_t next = d;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = file.data() + d + i * DIR_ENTRY_SIZE;
        record_view rv;
        rv.name = std::string(reinterpret_cast<const char*>(r));
        rv.raw.assign(r, r + DIR_ENTRY_SIZE);
        size_t from = static_cast<size_t>(entry_data_offset(r));
        size_t size = static_cast<size_t>(entry_method(r) == METHOD_STORED ? entry_original_size(r) : entry_packed_size(r));
        if (entry_packed_size(r) != static_cast<int32_t>(size)) v.why_not = rv.name + ": packed size";
        if (i == 0) next = from;
        if (from != next) v.why_not = rv.name + ": its data do not follow the entry before";
        rv.data.assign(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + size));
        next = from + size;
        v.records.push_back(rv);
    }
    if (next != d) v.why_not = "the last entry's data do not end at the directory";
    size_t stub_end = count > 0 ? static_cast<size_t>(entry_data_offset(file.data() + d)) : d;
    v.stub.assign(file.begin(), file.begin() + static_cast<long>(stub_end));
    v.as_create_writes = v.why_not.empty();
    return v;
}

// The record as it is but for its data offset.
bytes without_offset(bytes raw) {
    std::fill(raw.begin() + DATA_OFFSET_OFFSET, raw.begin() + DATA_OFFSET_OFFSET + 4, 0);
    return raw;
}

// What the stub extracts from the file in an empty folder: each name and its bytes.
std::vector<std::pair<std::string, bytes>> extracted_by_stub(const scratch_dir& dir, const std::string& sfx) {
    std::filesystem::remove_all(dir.file("by_stub"));
    std::string into = dir.make_dir("by_stub");
    proc::run_result ran = proc::run(proc::sfx_options(dir.file(sfx), {"!"}, into, ""));
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<std::pair<std::string, bytes>> files;
    for (const std::string& n : kit::list_dir(into)) files.push_back({n, dir.read("by_stub/" + n)});
    return files;
}

// ---------------------------------------------------------------------------------------
// Editing round trips: what each command leaves, checked entry by entry.

const bytes ONE = zp::text(9000, 1);
const bytes TWO = kit::random_bytes(3000, 2);
const bytes NEW = zp::text(5000, 3);
const bytes OTHER = zp::text(700, 4);

// ONE.TXT (lzw) and TWO.BIN (stored), each of 2001-09-09.
sfxw::archive two_entries() {
    sfxw::archive a;
    a.entries.push_back(sfxw::lzw_entry("ONE.TXT", ONE, 1000000000));
    a.entries.push_back(sfxw::stored_entry("TWO.BIN", TWO, 1000000000));
    return a;
}

void set_mtime(const std::string& path, int64_t seconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct edit_case {
    std::string label;
    std::function<void(sfxw::archive&, sfxw::settings&)> layout;  // changes to two_entries()
    std::function<void(const scratch_dir&)> files;                 // the files the command takes
    std::vector<std::string> args;                                 // after the command and X.EXE
    std::string command;
    int status;
    // After a run that changed the file: the entries in directory order, each with the bytes
    // it extracts to; a name found in the file before is kept byte for byte unless replaced.
    std::vector<std::pair<std::string, bytes>> entries;
    std::vector<std::string> replaced;  // names whose entries were written anew
    std::vector<std::string> shown;     // in standard output or error
    bool written_anew = false;          // said to be laid out otherwise and written as create writes
};

void no_files(const scratch_dir&) {}

std::vector<edit_case> edit_cases() {
    auto write = [](const std::string& name, const bytes& data, int64_t mtime = 1500000000) {
        return [name, data, mtime](const scratch_dir& d) {
            size_t slash = name.rfind('/');
            if (slash != std::string::npos) d.make_dir(name.substr(0, slash));
            d.write(name, data);
            set_mtime(d.file(name), mtime);
        };
    };
    auto same = [](sfxw::archive&, sfxw::settings&) {};
    const std::pair<std::string, bytes> one{"ONE.TXT", ONE}, two{"TWO.BIN", TWO};
    return {
        {"AddAppends", same, write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 0, {one, two, {"NEW.TXT", NEW}}, {},
         {"NEW.TXT             5000 -> ", "X.EXE: 3 entries, ", " bytes (1 added)\n"}},
        {"AddReplacesANameInAnyCase", same, write("two.bin", OTHER), {"two.bin"}, "add", 0, {one, {"two.bin", OTHER}},
         {"two.bin"}, {"two.bin              700 -> ", "  replaces TWO.BIN\n", " bytes (1 replaced)\n"}},
        {"AddAsReplaces", same, write("other.txt", OTHER), {"--as", "one.txt=other.txt", "--method", "stored"}, "add",
         0, {{"one.txt", OTHER}, two}, {"one.txt"}, {"  stored  replaces ONE.TXT\n"}},
        {"AddMappedNameReplaces",
         [](sfxw::archive& a, sfxw::settings&) { a.entries[1].name = "RELEASEN.TXT"; },
         write("release notes.txt", OTHER), {"release notes.txt"}, "add", 0, {one, {"RELEASEN.TXT", OTHER}},
         {"RELEASEN.TXT"}, {"  from release notes.txt, replaces RELEASEN.TXT\n"}},
        {"AddReplacesAndAppendsInOneRun", same,
         [write](const scratch_dir& d) {
             write("in/NEW.TXT", NEW)(d);
             write("in/one.txt", OTHER)(d);
         },
         {"in/NEW.TXT", "in/one.txt"}, "add", 0, {{"one.txt", OTHER}, two, {"NEW.TXT", NEW}}, {"one.txt"},
         {" bytes (1 added, 1 replaced)\n"}},
        // An entry of the same name written a second time by another writer goes with the first.
        {"AddTakesEveryEntryOfTheName",
         [](sfxw::archive& a, sfxw::settings&) { a.entries.push_back(sfxw::stored_entry("one.txt", OTHER, 5)); },
         write("ONE.TXT", NEW), {"ONE.TXT"}, "add", 0, {{"ONE.TXT", NEW}, two}, {"ONE.TXT"},
         {"X.EXE: 2 entries, "}},
        {"UpdateKeepsAnEntryNotOlder", same, write("TWO.BIN", OTHER, 1000000000), {"-u", "TWO.BIN"}, "add", 0,
         {one, two}, {},
         {"Keeping:    TWO.BIN       the entry is not older than TWO.BIN (--update)\n", "X.EXE: unchanged, 2 entries\n"}},
        {"UpdateReplacesAnOlderEntryAndAddsNewNames", same,
         [write](const scratch_dir& d) {
             write("TWO.BIN", OTHER, 1000000001)(d);
             write("NEW.TXT", NEW, 1)(d);
         },
         {"--update", "TWO.BIN", "NEW.TXT"}, "add", 0, {one, {"TWO.BIN", OTHER}, {"NEW.TXT", NEW}}, {"TWO.BIN"},
         {"(1 added, 1 replaced)"}},
        {"DeleteByName", same, no_files, {"two.bin"}, "delete", 0, {one}, {},
         {"TWO.BIN       deleted\nX.EXE: 1 entry, ", " bytes (1 deleted)\n"}},
        {"DeleteByPattern",
         [](sfxw::archive& a, sfxw::settings&) { a.entries.push_back(sfxw::stored_entry("THREE.TXT", OTHER, 5)); },
         no_files, {"*.txt"}, "delete", 0, {two}, {}, {"ONE.TXT       deleted\nTHREE.TXT     deleted\n"}},
        {"DeleteEveryEntry", same, no_files, {"*"}, "delete", 0, {}, {}, {"X.EXE: 0 entries, "}},
        {"DeleteNoMatch", same, no_files, {"ONE.TXT", "NONE.*"}, "delete", 1, {}, {},
         {"ERROR: X.EXE: no entry matches \"NONE.*\"\n"}},
        // Laid out as create would not lay it out: written anew, each entry with data of its own.
        {"SharedData",
         [](sfxw::archive& a, sfxw::settings&) {
             sfxw::entry copy = a.entries[0];
             copy.name = "COPY.TXT";
             copy.data.clear();
             copy.packed_size = static_cast<int32_t>(a.entries[0].data.size());
             copy.data_offset = static_cast<int32_t>(proc::stub_image().size());
             a.entries.push_back(copy);
         },
         write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 0, {one, two, {"COPY.TXT", ONE}, {"NEW.TXT", NEW}}, {},
         {"X.EXE: laid out as create does not lay it out (entries whose data overlap or are shared): written anew as "
          "create writes it, each entry with data of its own\n"},
         true},
        {"ZeroOffsetExtracted",
         [](sfxw::archive& a, sfxw::settings&) {
             bytes head(proc::stub_image().begin(), proc::stub_image().begin() + 100);
             sfxw::entry e = sfxw::stored_entry("HEAD.BIN", head, 7);
             e.data.clear();
             e.packed_size = 100;
             e.data_offset = 0;
             a.entries.push_back(e);
         },
         no_files, {"ONE.TXT"}, "delete", 0,
         {two, {"HEAD.BIN", bytes(proc::stub_image().begin(), proc::stub_image().begin() + 100)}}, {},
         {"(1 entry at data offset 0)"}, true},
        {"OtherRecordAndTrailerSizesAndBytesAfter",
         [](sfxw::archive& a, sfxw::settings&) {
             a.entry_size = 40;
             a.trailer_size = 30;
             a.after_trailer = kit::bytes_of(std::string(100, 'x'));
         },
         write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 0, {one, two, {"NEW.TXT", NEW}}, {},
         {"(records of 40 bytes; a trailer area of 30 bytes; 100 bytes after the trailer)"}, true},
        {"StoredPackedSizeNotItsSize",
         [](sfxw::archive& a, sfxw::settings&) { a.entries[1].packed_size = static_cast<int32_t>(TWO.size() - 5); },
         write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 0, {one, two, {"NEW.TXT", NEW}}, {},
         {"(1 stored entry whose packed size is not its size)"}, true},
        // Refused, and the file left as it was.
        {"DataPastTheEnd", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].original_size = 1000000; },
         write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 2, {}, {},
         {"ERROR: X.EXE: entry TWO.BIN: its data run past the end of the file; the file is left as it is"}},
        {"DataPastTheEndDeleted", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].original_size = 1000000; },
         no_files, {"TWO.BIN"}, "delete", 0, {one}, {}, {"TWO.BIN       deleted\n"}},
        {"ZeroOffsetPassedOver",
         [](sfxw::archive& a, sfxw::settings& s) {
             a.entries[1].data_offset = 0;
             s.extract_option = 'n';
         },
         no_files, {"ONE.TXT"}, "delete", 4, {}, {},
         {"ERROR: X.EXE: entry TWO.BIN: it lies at data offset 0, which this file's extraction passes over"}},
        {"DirectoryDamaged", [](sfxw::archive& a, sfxw::settings&) { a.entries[0].data_offset = 0x7FFFFFF0; },
         no_files, {"TWO.BIN"}, "delete", 2, {}, {},
         {"WARNING: X.EXE: damaged directory (record 1, ONE.TXT, points outside the file's data)",
          "ERROR: X.EXE: its directory is damaged, and the records it lost would be lost for good"}},
        {"DamageFoundByVerify", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].crc ^= 1; },
         write("NEW.TXT", NEW), {"--verify", "NEW.TXT"}, "add", 2, {}, {},
         {"TWO.BIN       corrupted (CRC-16 mismatch)\n",
          "ERROR: X.EXE: 1 of 2 entries it would keep failed the test; it is left as it is"}},
        {"DamageCopiedAsItIsWithoutVerify", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].crc ^= 1; },
         write("NEW.TXT", NEW), {"NEW.TXT"}, "add", 0, {one, two, {"NEW.TXT", NEW}}, {}, {"(1 added)"}},
        {"VerifyTestsOnlyWhatIsKept", [](sfxw::archive& a, sfxw::settings&) { a.entries[1].crc ^= 1; }, no_files,
         {"--verify", "TWO.BIN"}, "delete", 0, {one}, {}, {"(1 deleted)"}},
    };
}

void PrintTo(const edit_case& c, std::ostream* os) { *os << c.label; }

class Editing : public ::testing::TestWithParam<edit_case> {};

TEST_P(Editing, LeavesEachEntryAsItShould) {
    const edit_case& c = GetParam();
    scratch_dir dir;
    sfxw::archive a = two_entries();
    sfxw::settings s = proc::test_settings();
    c.layout(a, s);
    bytes before = proc::make_sfx(a, s);
    dir.write("X.EXE", before, true);
    c.files(dir);
    std::vector<std::string> listing = dir.list();
    std::vector<std::string> args = {c.command, "X.EXE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc::run_result r = pack(args, dir.path());
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(dir.list(), listing) << "no temporary file left";
    for (const std::string& line : c.shown)
        EXPECT_TRUE(contains(r.out + r.err, line)) << r.out << r.err << "\nwanted: " << line;
    EXPECT_EQ(contains(r.out, "written anew as create writes it"), c.written_anew) << r.out;
    bytes after = dir.read("X.EXE");
    if (c.status != 0) {
        EXPECT_TRUE(after == before) << "a refusal leaves the file byte for byte";
        return;
    }

    layout_view old_view = read_layout(before), now = read_layout(after);
    ASSERT_TRUE(now.as_create_writes) << now.why_not;
    EXPECT_TRUE(now.stub == bytes(before.begin(), before.begin() + static_cast<long>(proc::stub_image().size())))
        << "the stub with its settings, as it was";
    ASSERT_EQ(now.records.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const record_view& got = now.records[i];
        EXPECT_EQ(got.name, c.entries[i].first) << i;
        bool replaced = std::find(c.replaced.begin(), c.replaced.end(), got.name) != c.replaced.end();
        if (replaced || !old_view.as_create_writes) continue;
        // A kept entry: its data and its record byte for byte, but for where the data are.
        bool found = false;
        for (const record_view& was : old_view.records) {
            if (was.name != got.name) continue;
            found = true;
            EXPECT_TRUE(was.data == got.data) << got.name << ": " << kit::first_difference(got.data, was.data);
            EXPECT_TRUE(without_offset(was.raw) == without_offset(got.raw)) << got.name;
        }
        if (c.command == "delete") {
            EXPECT_TRUE(found) << got.name;
        }
    }
    if (c.label == "DamageCopiedAsItIsWithoutVerify") return;  // the stub would find the damage
    std::vector<std::pair<std::string, bytes>> want = c.entries;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(extracted_by_stub(dir, "X.EXE"), want);
    EXPECT_EQ(pack({"test", "X.EXE"}, dir.path()).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, Editing, ::testing::ValuesIn(edit_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
