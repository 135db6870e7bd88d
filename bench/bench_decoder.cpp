// The decoder alone, in memory: each kind's compressed stream read through the input channel
// from an in-memory file, the output written through the output channel to the null device.
// The channels are set up the way entry extraction sets them up; the bytes counted are the
// bytes of output. The same run with the plain byte-at-a-time steps shows what the fast path
// gains, and the stored copy of the raw bytes is the reference for the system calls alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "bench_data.h"
#include "codec/crc16.h"
#include "codec/lzw.h"
#include "codec/parallel_decode.h"
#include "codec/stored.h"
#include "extract/channels.h"
#include "platform/platform.h"

namespace {

// What start-up would have done: the arena and the two I/O buffers, the null device as the
// output and as the stream the decoder shows its progress on.
plat::handle null_output = -1;

void prepare_run_once() {
    static bool done = false;
    if (done) return;
    take_arena_and_buffers();
    // The decoder alone: each piece written to the null device as it comes.
    set_gather_buffer(channel, nullptr);
    null_output = plat::open_null_output();
    progress_stream = plat::open_null_stream();
    out_stream = progress_stream;
    err_stream = progress_stream;
    done = true;
}

int stream_file(bench::input_kind kind) {
    static std::map<bench::input_kind, int> files;
    auto it = files.find(kind);
    if (it == files.end()) it = files.emplace(kind, bench::memory_file(bench::stream_of(kind))).first;
    return it->second;
}

int raw_file(bench::input_kind kind) {
    static std::map<bench::input_kind, int> files;
    auto it = files.find(kind);
    if (it == files.end()) it = files.emplace(kind, bench::memory_file(bench::input_of(kind))).first;
    return it->second;
}

void decode(benchmark::State& state, bench::input_kind kind, bool plain) {
    prepare_run_once();
    const std::vector<uint8_t>& stream = bench::stream_of(kind);
    const uint32_t expected_size = static_cast<uint32_t>(bench::input_of(kind).size());
    archive_handle = stream_file(kind);
    const uint16_t expected_crc = crc16_block(0, stream.data(), stream.size());
    channel.io.plain_only = plain;
    int16_t result = EXPAND_OK;
    for (auto _ : state) {
        plat::seek(archive_handle, 0, plat::FROM_START);
        start_channels(static_cast<uint32_t>(stream.size()), null_output);
        result = lzw_expand(channel.decoder, channel.io);
        flush_output(channel.io);
        benchmark::DoNotOptimize(result);
    }
    channel.io.plain_only = false;
    if (result != EXPAND_OK || channel.io.out.total != expected_size || channel.io.in.crc != expected_crc) {
        state.SkipWithError("the decoded entry does not verify");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * expected_size);
    state.counters["ratio"] = static_cast<double>(expected_size) / static_cast<double>(stream.size());
}

// The same with the decoder on `threads` threads (0: one per processor).
void decode_on_threads(benchmark::State& state, bench::input_kind kind, unsigned threads) {
    set_decode_threads(channel.decoder, threads);
    state.counters["threads"] = decode_threads(channel.decoder);
    decode(state, kind, false);
    set_decode_threads(channel.decoder, 1);
}

void copy(benchmark::State& state, bench::input_kind kind) {
    prepare_run_once();
    const std::vector<uint8_t>& data = bench::input_of(kind);
    archive_handle = raw_file(kind);
    int16_t result = STORED_OK;
    for (auto _ : state) {
        plat::seek(archive_handle, 0, plat::FROM_START);
        start_channels(0, null_output);
        result = copy_stored(channel.decoder, channel.io, static_cast<int32_t>(data.size()));
        benchmark::DoNotOptimize(channel.io.in.crc);
    }
    if (result != STORED_OK || channel.io.out.total != data.size()) {
        state.SkipWithError("the stored copy came out short");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// decode/ and decode_plain/ measure the one-thread path, decode_threads/ the threads. The
// number is set when the benchmark runs: the channel is set up before main, in an order the
// registration below cannot count on.
void decode_one_thread(benchmark::State& state, bench::input_kind kind, bool plain) {
    set_decode_threads(channel.decoder, 1);
    decode(state, kind, plain);
}

const bool registered = [] {
    for (bench::input_kind kind : bench::all_kinds()) {
        std::string name = bench::kind_name(kind);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode_one_thread, kind, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode_plain/" + name).c_str(), decode_one_thread, kind, true)->Unit(benchmark::kMillisecond);
        for (unsigned threads : {1u, 2u, 4u, 8u, 0u})
            benchmark::RegisterBenchmark(("decode_threads/" + name + "/" + (threads == 0 ? std::string("all") : std::to_string(threads))).c_str(),
                                         decode_on_threads, kind, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::RegisterBenchmark("copy_stored/random", copy, bench::input_kind::random)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
