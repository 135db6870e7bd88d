// zaf-bench-ratio: the compressor's size and time on given files, each stream checked by
// decoding it in memory with the stub's decoder.
// Usage: zaf-bench-ratio [-n RUNS] [-l LEVEL] FILE...
// Prints per file: name, input bytes, packed bytes, the median time of RUNS compressions (in
// seconds) at the level (default: create's), generations, full and ratio resets, stored blocks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "codec/fast_loop.h"
#include "codec/lzw.h"
#include "kit/files.h"
#include "lzw_compress.h"

namespace {

const std::vector<uint8_t>* source = nullptr;
size_t source_pos = 0;
std::vector<uint8_t>* sink = nullptr;

unsigned read_stream(void*, uint8_t* dst, unsigned count) {
    size_t n = std::min<size_t>(count, source->size() - source_pos);
    memcpy(dst, source->data() + source_pos, n);
    source_pos += n;
    return static_cast<unsigned>(n);
}

bool write_output(void*, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    sink->insert(sink->end(), a, a + count_a);
    if (count_b != 0) sink->insert(sink->end(), b, b + count_b);
    return true;
}

// Decodes the stream with the stub's decoder; true when it gives back data exactly.
bool decodes_to(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& data) {
    static std::vector<uint8_t> in_buf(64512), out_buf(64512);
    std::vector<uint8_t> out;
    out.reserve(data.size());
    source = &stream;
    source_pos = 0;
    sink = &out;
    static fast_workspace work;
    decode_context context;
    context.work = &work;
    context.arena = &arena;  // the one take_arena() took
    codec_io io;
    io.in.buf = in_buf.data();
    io.in.size = static_cast<uint16_t>(in_buf.size());
    io.out.buf = out_buf.data();
    io.out.size = static_cast<uint16_t>(out_buf.size());
    io.source = codec_source{nullptr, read_stream};
    io.sink = codec_sink{nullptr, write_output, nullptr, {}};
    start_entry(io, static_cast<uint32_t>(stream.size()));
    int16_t result = lzw_expand(context, io);
    flush_output(io);
    return result == EXPAND_OK && out == data;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int level = lzwc::DEFAULT_LEVEL;
    int first = 1;
    while (first + 1 < argc && (strcmp(argv[first], "-n") == 0 || strcmp(argv[first], "-l") == 0)) {
        int value = atoi(argv[first + 1]);
        if (argv[first][1] == 'n') runs = std::max(1, value);
        else level = value;
        first += 2;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: %s [-n RUNS] [-l LEVEL] FILE...\n", argv[0]);
        return 2;
    }
    take_arena();
    int status = 0;
    for (int i = first; i < argc; ++i) {
        std::vector<uint8_t> data;
        if (!kit::read_file(argv[i], &data)) {
            fprintf(stderr, "%s: cannot read\n", argv[i]);
            status = 1;
            continue;
        }
        std::vector<double> times;
        std::vector<uint8_t> stream;
        lzwc::compress_stats stats;
        for (int r = 0; r < runs; ++r) {
            stats = lzwc::compress_stats();
            lzwc::options opt = lzwc::level_options(level);
            opt.stats = &stats;
            auto t0 = std::chrono::steady_clock::now();
            stream = lzwc::compress(data.data(), data.size(), opt);
            auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double>(t1 - t0).count());
        }
        std::sort(times.begin(), times.end());
        bool ok = decodes_to(stream, data);
        if (!ok) status = 1;
        printf("%s\t%zu\t%zu\t%.3f\tgen %u full %u ratio %u stored %u%s\n", argv[i], data.size(), stream.size(),
               times[times.size() / 2], stats.generations, stats.full_resets, stats.ratio_resets, stats.stored_blocks,
               ok ? "" : "\tDECODE MISMATCH");
        fflush(stdout);
    }
    return status;
}
