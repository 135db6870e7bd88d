// An existing self-extracting file opened for add and delete: its records, where the bytes
// that extraction reads for each entry lie, the stub in front of them, and what in its
// layout create would not have written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_reader.h"

struct old_entry {
    dir_record record;
    int64_t from = 0;        // where its data begin in the file
    int64_t size = 0;        // the bytes extraction reads: the packed size, for a stored entry its size
    bool past_end = false;   // those bytes run past the end of the file: it cannot be copied whole
};

struct edit_source {
    sfx_reader sfx;
    int64_t file_size = 0;
    int64_t stub_end = 0;    // the stub with its settings: every byte before the first entry's data
    std::vector<old_entry> entries;
};

// Opens the file for editing, with create's rules for OUT: a regular file, no symbolic link.
// A file whose directory gave warnings, or whose stub holds no single settings block, is
// refused, as editing it would lose entries or settings. False after a message, with the
// status to end with.
bool open_for_edit(const std::string& path, edit_source* src, int* status);

// What of the file's layout with only the entries kept create would not have written, in a
// few words each ("entries whose data overlap or are shared"); empty when create would have
// written it so.
std::vector<std::string> irregularities(const edit_source& src, const std::vector<const old_entry*>& kept);
