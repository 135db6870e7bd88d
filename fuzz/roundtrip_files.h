// The files of the round-trip target, made from the fuzzer's input, and the check that a
// directory holds exactly those files.
//
// The input is a recipe, read byte by byte (zeros once it runs out):
//   count    the number of files, 1 + (count & 3) (the other bits are left to the target);
//            then per file:
//   shape    the name's lengths: 1 + shape % 8 characters, then (shape / 8) % 4 more after a
//            dot when that is not 0
//   chars    one byte per character: a byte that may stand in an entry name stands for
//            itself, any other for the (byte % N)th of the N characters that may
//   time     4 bytes, little-endian: the modification time, signed seconds since 1970
//   stretches  their number (byte % 5, so 0 gives an empty file), then each: a kind byte and
//            literal (kind % 4 == 0): a length byte L, then 1 + L bytes taken as they are
//            run (1):          a byte, then a 16-bit length N: the byte N + 1 times
//            repeat (2):       a period byte P, then N: the last 1 + P % 64 bytes of the file
//                              so far (or the period byte itself) repeated for N + 1 bytes
//            noise (3):        a seed byte, then N: N + 1 bytes of a fixed pseudo-random
//                              sequence, which no compressor shrinks
// A name that is the same as an earlier one without regard to case, or that DOS and Windows
// take for a device, gets its first character moved on until it is neither. All files
// together hold at most 128 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzkit {

struct plain_file {
    std::string name;
    std::vector<uint8_t> data;
    int32_t mod_time;  // seconds since 1970-01-01 UTC
};

std::vector<plain_file> files_from_recipe(const uint8_t* data, size_t size);

// Writes the stub that create copies into dir and gives its path: the program's own settings
// block and nothing else. The program run in the process takes its settings from itself,
// never from the file, so the rest of a real stub would only be copied and read past.
std::string write_stub(const std::string& dir);

// Writes the files into dir with their modification times.
void write_files(const std::string& dir, const std::vector<plain_file>& files);

// A finding, beginning with what, unless dir holds exactly the files as regular files with
// the same bytes and the same modification time to the second. The message names the file
// and, for contents, the first offset at which they differ.
void expect_files(const std::string& dir, const std::vector<plain_file>& files, const std::string& what);

}  // namespace fuzzkit
