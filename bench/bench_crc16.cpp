// CRC-16 throughput: the block form the input channel and the stored copy use, each of the
// methods it chooses from, and the one-byte table rule, over buffers no larger than the
// largest I/O buffer, so that all run from the cache.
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

// Each method on its own, over a copy buffer's worth (45056) and a whole I/O buffer: 0 the
// table, 1 folding 16 bytes per instruction, 2 folding 32. A method the processor lacks is
// skipped with a message.
void BM_crc16_method(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    auto method = static_cast<crc16_method>(state.range(0));
    size_t length = static_cast<size_t>(state.range(1));
    if (!crc16_has(method)) {
        state.SkipWithError("this processor lacks the method");
        return;
    }
    uint16_t crc = 0;
    for (auto _ : state) {
        crc = crc16_block_by(method, crc, data.data(), length);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(BM_crc16_method)->ArgsProduct({{CRC16_BY_TABLE, CRC16_FOLD_16, CRC16_FOLD_32}, {45056, BUFFER_BYTES}});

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
