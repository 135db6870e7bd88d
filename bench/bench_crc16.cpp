// CRC-16 throughput: the block form the input channel uses and the one-byte table rule, over
// a buffer the size of the largest I/O buffer, so that both run from the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codec/crc16.h"
#include "kit/data.h"

namespace {

constexpr size_t BUFFER_BYTES = 63 * 1024;

const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> data = kit::random_bytes(BUFFER_BYTES, 16);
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
