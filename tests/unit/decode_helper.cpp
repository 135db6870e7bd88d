// The in-memory decoding helper for tests.
#include "unit/decode_helper.h"

#include <cstdio>
#include <cstring>

#include "archive/directory.h"
#include "control/memory.h"
#include "control/report.h"
#include "extract/channels.h"
#include "extract/crc16.h"
#include "lzw/lzw.h"
#include "platform/platform.h"

namespace decode_helper {
namespace {

// Room for the two I/O buffers and the decoder's two arena tables.
constexpr size_t ARENA_BYTES = 2 * 64512 + 2 * TABLE_SIZE;
uint8_t arena_memory[ARENA_BYTES];

// A temporary file that is gone once closed.
struct temp_file {
    FILE* f = std::tmpfile();
    ~temp_file() {
        if (f != nullptr) std::fclose(f);
    }
    plat::handle handle() const { return fileno(f); }
};

std::vector<uint8_t> read_all(plat::handle h) {
    std::vector<uint8_t> bytes;
    plat::seek(h, 0, plat::FROM_START);
    uint8_t chunk[65535];
    for (;;) {
        unsigned n = plat::read(h, chunk, sizeof chunk);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::string read_text(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    return text;
}

}  // namespace

decoded decode(const std::vector<uint8_t>& stream, bool plain_only, uint16_t buffer_size) {
    decoded d;
    if (buffer_size == 0 || buffer_size > 64512) return d;
    temp_file input, output, progress;
    if (input.f == nullptr || output.f == nullptr || progress.f == nullptr) return d;
    if (!stream.empty() && std::fwrite(stream.data(), 1, stream.size(), input.f) != stream.size()) return d;
    std::fflush(input.f);
    plat::seek(input.handle(), 0, plat::FROM_START);

    // Everything below is put back before returning.
    const arena_state saved_arena = arena;
    const uint16_t saved_io = io_buffer_size;
    uint8_t* const saved_in = in_buf;
    uint8_t* const saved_out = out_buf;
    const plat::handle saved_archive = archive_handle;
    const plat::handle saved_out_handle = out_handle;
    FILE* const saved_progress = progress_stream;
    const bool saved_plain = lzw_plain_only;

    std::memset(arena_memory, 0, sizeof arena_memory);
    arena = arena_state{arena_memory, static_cast<uint32_t>(ARENA_BYTES), 0};
    io_buffer_size = buffer_size;
    in_buf = arena_alloc(buffer_size);
    out_buf = arena_alloc(buffer_size);
    const uint32_t arena_before = arena.used;

    archive_handle = input.handle();
    in_limit = static_cast<uint32_t>(stream.size());
    in_total = 0;
    in_prev_total = 0;
    in_pos = 0;
    in_len = 0;
    out_handle = output.handle();
    out_pos = 0;
    out_total = 0;
    progress_stream = progress.f;
    lzw_plain_only = plain_only;

    d.result = lzw_expand(get_byte, put_byte);
    flush_output();
    d.crc = running_crc;
    d.arena_balanced = arena.used == arena_before;
    d.progress = read_text(progress.f);
    d.bytes = read_all(output.handle());

    arena = saved_arena;
    io_buffer_size = saved_io;
    in_buf = saved_in;
    out_buf = saved_out;
    archive_handle = saved_archive;
    out_handle = saved_out_handle;
    progress_stream = saved_progress;
    lzw_plain_only = saved_plain;
    in_pos = 0;
    in_len = 0;
    return d;
}

bool progress_values(const std::string& text, std::vector<int>* values) {
    values->clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 4, "\b\b\b\b") != 0) return false;
        i += 4;
        // "%3d%%": at least three characters, right-aligned, then the percent sign.
        size_t percent = text.find('%', i);
        if (percent == std::string::npos || percent - i < 3) return false;
        std::string field = text.substr(i, percent - i);
        size_t digits = field.find_first_not_of(' ');
        if (digits == std::string::npos) return false;
        if (digits > 0 && field.size() != 3) return false;
        char* end = nullptr;
        long v = std::strtol(field.c_str() + digits, &end, 10);
        if (*end != '\0' || end == field.c_str() + digits) return false;
        values->push_back(static_cast<int>(v));
        i = percent + 1;
    }
    return true;
}

long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace decode_helper
