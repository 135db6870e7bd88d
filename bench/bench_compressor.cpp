// The compressor of the archive tool, per kind of input; the bytes counted are the input's.
// compress/<kind>/<level> makes one uncut stream at that level; pieces/<kind>/<threads> the
// stream of create at its default level, cut into pieces that up to that many threads
// compress at once, read from and written to memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_data.h"
#include "lzw_compress.h"
#include "piece_stream.h"

namespace {

void compress(benchmark::State& state, bench::input_kind kind) {
    const std::vector<uint8_t>& data = bench::input_of(kind);
    const lzwc::options opt = lzwc::level_options(static_cast<int>(state.range(0)));
    size_t packed = 0;
    for (auto _ : state) {
        std::vector<uint8_t> stream = lzwc::compress(data, opt);
        packed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed);
}

void pieces(benchmark::State& state, bench::input_kind kind) {
    const std::vector<uint8_t>& data = bench::input_of(kind);
    unsigned threads = static_cast<unsigned>(state.range(0));
    size_t packed = 0;
    for (auto _ : state) {
        size_t at = 0;
        packed = 0;
        lzwc::stream_io io;
        io.read = [&](uint8_t* buf, size_t size) {
            memcpy(buf, data.data() + at, size);
            at += size;
            return true;
        };
        io.write = [&](const uint8_t* p, size_t size) {
            benchmark::DoNotOptimize(p);
            packed += size;
            return true;
        };
        lzwc::compress_stream(data.size(), threads, io);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed);
}

const bool registered = [] {
    for (bench::input_kind kind : bench::all_kinds()) {
        benchmark::RegisterBenchmark((std::string("compress/") + bench::kind_name(kind)).c_str(), compress, kind)
            ->Arg(lzwc::FASTEST_LEVEL)
            ->Arg(lzwc::DEFAULT_LEVEL)
            ->Arg(lzwc::SMALLEST_LEVEL)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("pieces/") + bench::kind_name(kind)).c_str(), pieces, kind)
            ->Arg(1)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
