// zaf-bench-files: writes the files the whole-run comparison times, into one directory:
//   <kind>.raw          the input (cached: made only when missing)
//   <kind>.lzw          its compressed stream (remade when older than the input or than this
//                       program, whose compressor made it)
//   <kind>.sfx          a self-extracting file holding the input as one compressed entry
//   random-stored.sfx   the random input as one stored entry
// Usage: zaf-bench-files STUB DIR [KIND...]
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/records.h"
#include "inputs.h"
#include "kit/files.h"
#include "lzw_compress.h"
#include "platform/platform.h"
#include "sfx_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t MOD_TIME = 1700000000;  // 2023-11-14, fixed so that every run writes the same files

// A path whose time can't be read, such as a missing file, counts as older, so the caller makes
// it. When only the other file's time can't be read, or both times are equal, the answer is false
// and the existing file is kept.
bool older_than(const std::string& path, const std::string& than) {
    std::error_code a, b;
    auto t1 = fs::last_write_time(path, a);
    auto t2 = fs::last_write_time(than, b);
    return a || (!b && t1 < t2);
}

// Changes only the letters a to z, whatever the locale: "text" gives "TEXT.BIN".
std::string upper_name(bench::input_kind kind) {
    std::string name = bench::kind_name(kind);
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name + ".BIN";
}

bool write_sfx(const sfxw::bytes& stub, const sfxw::entry& e, const std::string& path) {
    sfxw::archive a;
    a.stub = stub;
    a.entries.push_back(e);
    return kit::write_file(path, sfxw::build(a), true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s STUB DIR [KIND...]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[2];
    std::vector<bench::input_kind> kinds;
    for (int i = 3; i < argc; ++i) {
        bench::input_kind k;
        // All names are checked before any file is made, so a mistyped kind leaves the directory
        // untouched.
        if (!bench::kind_from_name(argv[i], &k)) {
            fprintf(stderr, "unknown input kind: %s\n", argv[i]);
            return 2;
        }
        kinds.push_back(k);
    }
    if (kinds.empty()) kinds = bench::all_kinds();

    sfxw::bytes stub = kit::read_file(argv[1]);
    sfxw::settings settings;
    settings.banner = "zaf benchmark archive\n";
    std::string error;
    // Done once ahead of the loop, because each archive below is built from this same stub.
    if (stub.empty() || !sfxw::patch_settings(stub, settings, &error)) {
        fprintf(stderr, "cannot use %s as the stub: %s\n", argv[1], error.c_str());
        return 1;
    }
    char self_buf[plat::PATH_ROOM];
    // The program's own file time stands for the age of the compressor linked into it, so a
    // rebuilt program makes the cached streams stale.
    plat::own_executable_path(self_buf);
    std::string self = self_buf;

    try {
        for (bench::input_kind kind : kinds) {
            // This has to come before the age test below: it puts the raw file in place when it is
            // missing or has the wrong size, and a newly written one then makes an older stream
            // count as stale.
            std::vector<uint8_t> data = bench::load_input(dir, kind);
            std::string raw = bench::input_path(dir, kind);
            std::string base = dir + "/" + bench::kind_name(kind);

            sfxw::entry e;
            e.name = upper_name(kind);
            // INPUT_SIZE is 32 MiB, 33554432 bytes, well within the range of int32_t.
            e.original_size = static_cast<int32_t>(data.size());
            e.mod_time = MOD_TIME;
            e.method = METHOD_LZW;
            std::string stream_path = base + ".lzw";
            // The read is tried only when the stream is older than neither file; if it fails, the
            // stream is compressed anew like a stale one.
            if (older_than(stream_path, raw) || older_than(stream_path, self) ||
                !kit::read_file(stream_path, &e.data)) {
                fprintf(stderr, "compressing %s\n", bench::kind_name(kind));
                e.data = lzwc::compress(data);
                if (!kit::write_file(stream_path, e.data)) throw std::runtime_error("cannot write " + stream_path);
            }
            // Taken over the compressed bytes, not the input, so it can be set only once e.data
            // holds the final stream.
            e.crc = sfxw::crc_of(e.data);
            if (!write_sfx(stub, e, base + ".sfx")) throw std::runtime_error("cannot write " + base + ".sfx");
            printf("%-7s %10zu -> %10zu bytes (%.2f:1)\n", bench::kind_name(kind), data.size(), e.data.size(),
                   static_cast<double>(data.size()) / static_cast<double>(e.data.size()));

            // The kind is tested first, so the stored archive is written in the random round
            // alone, from the raw data rather than the stream.
            if (kind == bench::input_kind::random &&
                !write_sfx(stub, sfxw::stored_entry(e.name, data, MOD_TIME), dir + "/random-stored.sfx"))
                throw std::runtime_error("cannot write " + dir + "/random-stored.sfx");
        }
    } catch (const std::exception& ex) {
        // The first failure ends the run; files finished for earlier kinds stay in the directory.
        fprintf(stderr, "%s\n", ex.what());
        return 1;
    }
    return 0;
}
