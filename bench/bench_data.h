// What the benchmarks share: each kind's input and its compressed stream, made once per
// process (outside every timing loop), and a file in memory holding given bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "inputs.h"

namespace bench {

// The kind's input from the cache directory (made there on first use).
const std::vector<uint8_t>& input_of(input_kind kind);
// The input compressed with lzwc::compress and its default options.
const std::vector<uint8_t>& stream_of(input_kind kind);
// A file descriptor of an anonymous in-memory file holding the bytes, positioned at 0.
// Aborts the benchmark run when the system gives none.
int memory_file(const std::vector<uint8_t>& data);

}  // namespace bench
