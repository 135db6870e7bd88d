// Whole files and folder listings.
#include "kit/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kit {

// The length is the stream's position after the flush, so the stream must stand at its end on
// entry; a failed ftell (-1) gives an empty text.
std::string stream_text(FILE* f) {
    fflush(f);
    long end = ftell(f);
    std::string text(static_cast<size_t>(end < 0 ? 0 : end), '\0');
    rewind(f);
    if (!text.empty() && fread(&text[0], 1, text.size(), f) != text.size()) text.clear();
    // C requires a repositioning between a read and a later write on the same stream.
    fseek(f, 0, SEEK_END);
    return text;
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) out->clear();
    return ok;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> data;
    read_file(path, &data);
    return data;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data, bool executable) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that it runs even after a failed write; it flushes the buffer, so a
    // full disk may show only here.
    ok = fclose(f) == 0 && ok;
    if (ok && executable) {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Without add, these bits would replace the whole mode, read and write included.
        fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
        ok = !ec;
    }
    return ok;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
    // directory_iterator yields names in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kit
