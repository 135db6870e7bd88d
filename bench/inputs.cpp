// The benchmark inputs, made from the system's files in sorted order.
#include "inputs.h"

#include "kit/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr size_t BINARY_PER_FILE = size_t{1} << 20;

const char* const KIND_NAMES[] = {"text", "binary", "zeros", "random", "mixed"};

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Already compressed files are not text.
bool is_compressed_name(const std::string& name) {
    for (const char* tail : {".gz", ".xz", ".bz2", ".zst", ".lz", ".lzma", ".Z", ".zip"})
        if (ends_with(name, tail)) return true;
    return false;
}

// The regular files under root (symbolic links are not followed, so no file comes twice)
// whose names the filter accepts, sorted by path.
template <typename Filter>
std::vector<std::string> files_under(const std::string& root, bool recursive, Filter accept) {
    std::vector<std::string> paths;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& e) {
        std::error_code sec;
        if (e.symlink_status(sec).type() != fs::file_type::regular || sec) return;
        if (accept(e.path().filename().string())) paths.push_back(e.path().string());
    };
    if (recursive) {
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) take(*it);
    } else {
        fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) take(*it);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Appends the files, at most per_file bytes of each, in the given order, until out holds
// INPUT_SIZE bytes; returns how many files were read in full or in part.
size_t append_files(const std::vector<std::string>& paths, size_t per_file, std::vector<uint8_t>* out) {
    size_t used = 0;
    std::vector<uint8_t> data;
    for (const std::string& p : paths) {
        if (out->size() >= INPUT_SIZE) break;
        if (!kit::read_file(p, &data) || data.empty()) continue;
        size_t take = std::min({data.size(), per_file, INPUT_SIZE - out->size()});
        out->insert(out->end(), data.begin(), data.begin() + static_cast<long>(take));
        ++used;
    }
    return used;
}

// Repeats the bytes gathered so far from their start until INPUT_SIZE is reached.
void repeat_to_size(std::vector<uint8_t>* out, const char* what) {
    if (out->empty()) throw std::runtime_error(std::string("no files found for the ") + what + " input");
    size_t gathered = out->size();
    out->resize(std::max(gathered, INPUT_SIZE));
    for (size_t at = gathered; at < INPUT_SIZE; ++at) (*out)[at] = (*out)[at - gathered];
}

std::string repeat_note(size_t gathered) {
    if (gathered >= INPUT_SIZE) return "";
    return ", " + std::to_string(gathered) + " bytes repeated to size";
}

std::vector<uint8_t> make_text(std::string* note) {
    std::vector<uint8_t> out;
    out.reserve(INPUT_SIZE);
    auto doc_files = files_under("/usr/share/doc", true, [](const std::string& name) {
        if (is_compressed_name(name)) return false;
        return name == "copyright" || name.rfind("README", 0) == 0 || ends_with(name, ".txt");
    });
    auto headers = files_under("/usr/include", true, [](const std::string& name) { return ends_with(name, ".h"); });
    size_t docs_used = append_files(doc_files, INPUT_SIZE, &out);
    size_t doc_bytes = out.size();
    size_t headers_used = append_files(headers, INPUT_SIZE, &out);
    size_t gathered = out.size();
    repeat_to_size(&out, "text");
    *note = "text: " + std::to_string(docs_used) + " files from /usr/share/doc (copyright, README*, *.txt; " +
            std::to_string(doc_bytes) + " bytes), then " + std::to_string(headers_used) +
            " headers /usr/include/**/*.h, sorted by path" + repeat_note(gathered);
    return out;
}

std::vector<uint8_t> make_binary(std::string* note) {
    std::string dir = "/usr/lib/x86_64-linux-gnu";
    if (!fs::is_directory(dir)) dir = "/usr/lib";
    auto libs = files_under(dir, false, [](const std::string& name) { return name.find(".so") != std::string::npos; });
    std::vector<uint8_t> out;
    out.reserve(INPUT_SIZE);
    // A few libraries are far larger than the rest; taking at most 1 MiB of each keeps the
    // input a mix of many libraries rather than most of one.
    size_t used = append_files(libs, BINARY_PER_FILE, &out);
    size_t gathered = out.size();
    repeat_to_size(&out, "binary");
    *note = "binary: " + std::to_string(used) + " shared libraries " + dir + "/*.so* (regular files, sorted, the first 1 MiB of each)" +
            repeat_note(gathered);
    return out;
}

std::vector<uint8_t> make_random(std::string* note) {
    // mt19937_64's sequence is fixed by the language standard, so every library gives the
    // same bytes for the same seed.
    std::mt19937_64 generator(0x5A414642454E4348ull);
    std::vector<uint8_t> out(INPUT_SIZE);
    for (size_t i = 0; i < INPUT_SIZE; i += 8) {
        uint64_t v = generator();
        for (int b = 0; b < 8; ++b) out[i + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
    }
    *note = "random: mt19937_64 with seed 0x5A414642454E4348, 8 bytes per draw, low byte first";
    return out;
}

std::vector<uint8_t> make_mixed(std::string* note) {
    // The archive's bytes depend only on the files: names sorted, times, owners and format fixed.
    const char* command =
        "tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner --format=gnu "
        "-cf - -C / usr/include 2>/dev/null";
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run tar for the mixed input");
    std::vector<uint8_t> out(INPUT_SIZE);
    size_t got = 0;
    while (got < INPUT_SIZE) {
        size_t n = fread(out.data() + got, 1, INPUT_SIZE - got, pipe);
        if (n == 0) break;
        got += n;
    }
    pclose(pipe);  // tar may end on a broken pipe once the first INPUT_SIZE bytes are taken
    out.resize(got);
    repeat_to_size(&out, "mixed");
    *note = std::string("mixed: the first bytes of `") + command + "`" + repeat_note(got);
    return out;
}

}  // namespace

const std::vector<input_kind>& all_kinds() {
    static const std::vector<input_kind> kinds = {input_kind::text, input_kind::binary, input_kind::zeros,
                                                  input_kind::random, input_kind::mixed};
    return kinds;
}

const char* kind_name(input_kind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

bool kind_from_name(const std::string& name, input_kind* out) {
    for (input_kind k : all_kinds()) {
        if (name == kind_name(k)) {
            *out = k;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> make_input(input_kind kind, std::string* note) {
    switch (kind) {
    case input_kind::text: return make_text(note);
    case input_kind::binary: return make_binary(note);
    case input_kind::zeros: *note = "zeros: zero bytes"; return std::vector<uint8_t>(INPUT_SIZE, 0);
    case input_kind::random: return make_random(note);
    case input_kind::mixed: return make_mixed(note);
    }
    throw std::runtime_error("unknown input kind");
}

std::string input_directory(const std::string& fallback) {
    const char* env = std::getenv("ZAF_BENCH_INPUTS");
    return env != nullptr && *env != '\0' ? env : fallback;
}

std::string input_path(const std::string& dir, input_kind kind) { return dir + "/" + kind_name(kind) + ".raw"; }

std::vector<uint8_t> load_input(const std::string& dir, input_kind kind) {
    std::vector<uint8_t> data;
    std::string path = input_path(dir, kind);
    if (kit::read_file(path, &data) && data.size() == INPUT_SIZE) return data;
    std::string note;
    data = make_input(kind, &note);
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string notes_path = dir + "/" + kind_name(kind) + ".txt";
    std::vector<uint8_t> note_bytes(note.begin(), note.end());
    note_bytes.push_back('\n');
    // Written under a temporary name and renamed, so that an interrupted run leaves no short file.
    if (!kit::write_file(path + ".part", data) || !kit::write_file(notes_path, note_bytes))
        throw std::runtime_error("cannot write " + path);
    fs::rename(path + ".part", path, ec);
    if (ec) throw std::runtime_error("cannot rename to " + path);
    return data;
}

}  // namespace bench
