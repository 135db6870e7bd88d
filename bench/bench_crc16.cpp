// CRC-16 throughput: the block form the input channel uses and the one-byte table rule, over
// a buffer the size of the largest I/O buffer, so that both run from the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/crc16.h"

namespace {

constexpr size_t BUFFER_BYTES = 63 * 1024;

const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> data = [] {
        std::mt19937 generator(16);
        std::vector<uint8_t> d(BUFFER_BYTES);
        for (uint8_t& b : d) b = static_cast<uint8_t>(generator());
        return d;
    }();
    return data;
}

void BM_crc16_block(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    size_t length = static_cast<size_t>(state.range(0));
    uint16_t crc = 0;
    for (auto _ : state) {
        crc = crc16_block(crc, data.data(), length);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_crc16_block)->Arg(16)->Arg(1024)->Arg(BUFFER_BYTES);

void BM_crc16_update(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    size_t length = static_cast<size_t>(state.range(0));
    uint16_t crc = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < length; ++i) crc = crc16_update(crc, data[i]);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_crc16_update)->Arg(BUFFER_BYTES);

}  // namespace
