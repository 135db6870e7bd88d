// Whole files and folder listings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kit {

// False, with out empty, when the file cannot be read.
bool read_file(const std::string& path, std::vector<uint8_t>* out);
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);
// Creates or truncates the file; executable adds the execute bits. False when it fails.
bool write_file(const std::string& path, const std::vector<uint8_t>& data, bool executable = false);

// All text written so far to a stream opened for update (tmpfile()); the stream is left at its
// end, so that more may be written.
std::string stream_text(FILE* f);

// The names in a folder (not recursive), sorted. Throws std::filesystem::filesystem_error
// when the folder cannot be read, so that a check on a missing folder fails.
std::vector<std::string> list_dir(const std::string& path);

}  // namespace kit
