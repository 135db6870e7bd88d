// Writing an edited archive: the stub as it is, then in directory order each entry kept
// (its data copied as they are stored, byte for byte, never decoded, its record as it was
// but for the offset of its data) or written from a file, then the directory and trailer as
// create writes them; all through a temporary file renamed over the archive when complete.
#pragma once

#include <string>
#include <vector>

#include "create_inputs.h"
#include "edit_source.h"
#include "lzw_compress.h"

struct edited_entry {
    const old_entry* kept = nullptr;     // copied from the archive as it is stored,
    const input_file* added = nullptr;   // or written from this file
    std::string replaces;                // the name of the entry the file takes the place of
};

struct edit_settings {
    std::string method = "auto";  // for the entries written from files
    unsigned threads = 1;
    int level = lzwc::DEFAULT_LEVEL;
    std::string summary;          // what changed, for the result line: "1 added, 2 replaced"
    std::vector<std::string> deleted;  // the entries taken out, each said once the file is written
};

// Writes the archive with these entries and prints the result line. Refuses, before
// anything is written, more than 300 entries, 2 GiB, and a kept entry that cannot be copied
// whole or that extraction would treat otherwise once it has data of its own. An archive not
// laid out as create lays it out is said to be rewritten so. Returns the exit status.
int write_edited(edit_source& src, const std::vector<edited_entry>& entries, const edit_settings& settings);

// --verify: the entries to be kept tested as test tests them, the failures shown; false
// after an error line when one fails, and the archive is then left as it is.
bool verify_kept(const edit_source& src, const std::vector<edited_entry>& entries);

// For tests: called after each run of the archive's bytes is copied, with the position in the
// output it reached, so that a test can interrupt the copy at a known point.
void set_copy_hook(void (*hook)(int64_t copied));
