// The compressor of the archive tool, per kind of input; the bytes counted are the input's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_data.h"
#include "lzw_compress.h"

namespace {

void compress(benchmark::State& state, bench::input_kind kind) {
    const std::vector<uint8_t>& data = bench::input_of(kind);
    size_t packed = 0;
    for (auto _ : state) {
        std::vector<uint8_t> stream = lzwc::compress(data);
        packed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed);
}

const bool registered = [] {
    for (bench::input_kind kind : bench::all_kinds())
        benchmark::RegisterBenchmark((std::string("compress/") + bench::kind_name(kind)).c_str(), compress, kind)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
