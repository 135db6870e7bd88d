// The benchmark inputs: about 32 MiB of each kind of data, made the same way every time from
// files any Debian machine has, and kept in a cache directory so that re-runs are quick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr size_t INPUT_SIZE = size_t{32} << 20;

enum class input_kind { text, binary, zeros, random, mixed };

// Every kind, in the order the reports list them.
const std::vector<input_kind>& all_kinds();
const char* kind_name(input_kind kind);
// False when name is none of the kinds' names.
bool kind_from_name(const std::string& name, input_kind* out);

// Builds the input from the system's files (or the fixed-seed generator): INPUT_SIZE bytes,
// the files taken in sorted order and repeated from the start when they run out. note gets
// a line that says what the bytes were made of.
std::vector<uint8_t> make_input(input_kind kind, std::string* note);

// The cache directory: $ZAF_BENCH_INPUTS when set, otherwise the given default.
std::string input_directory(const std::string& fallback);
// The cached file of a kind: <dir>/<name>.raw (its note beside it in <name>.txt).
std::string input_path(const std::string& dir, input_kind kind);
// The input of a kind from the cache, made and written there first when it is missing or
// has the wrong size. Throws std::runtime_error when it can be neither read nor written.
std::vector<uint8_t> load_input(const std::string& dir, input_kind kind);

}  // namespace bench
