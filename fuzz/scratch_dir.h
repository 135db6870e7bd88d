// The scratch directories of the targets that extract files, on a disk file system, removed
// when the process ends. The one of sfx and pack is a work directory with two files that
// exist before every run, and a sibling directory with a canary file; after a run,
// check_scratch finds what extraction may never do.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/archive_model.h"

namespace fuzzkit {

struct scratch {
    std::string root, work, outside;
};

// The directory the process started in.
const std::string& start_dir();

// Where scratch directories are made: the first of $TMPDIR, /tmp and the build directory that
// is writable and not held in memory (tmpfs, ramfs); the build directory when none is.
std::string scratch_base();

// A fresh directory prefix-XXXXXX under scratch_base() with the given subdirectories; the
// subdirectories' files, the subdirectories and the directory are removed when the process
// ends (not after a finding, which keeps them for a look).
std::string make_scratch_tree(const char* prefix, const std::vector<std::string>& subdirs);

// Removes every file in dir; a finding when one cannot be removed.
void empty_dir(const std::string& dir);

// Makes the directories of sfx and pack once; later calls give the same ones.
const scratch& scratch_dirs();

// Empties the work directory and writes the files that exist before the run.
void prepare_work_dir();

// The entries' names from the directory model, with their original sizes.
std::multimap<std::string, int32_t> entry_names(const kit::directory_model& m);

// After a run: only entry names and the existing files in the work directory, all of them
// regular files; no temporary file left; the existing files still there, each untouched or
// (unless replace_allowed) replaced only by a file of an entry's original size, that is a
// verified one; nothing beside the work directory changed. Aborts with a message on a finding.
void check_scratch(const std::multimap<std::string, int32_t>& entries, bool replace_allowed);

// Writes a whole file, and reads one; a finding when that fails.
void write_file(const std::string& path, const void* data, size_t size);
std::string read_whole(const std::string& path);

// Lists a directory, without "." and "..".
std::set<std::string> names_in(const std::string& dir);

// Reports a finding and aborts, from the directory the process started in.
[[noreturn]] void finding(const std::string& what);

}  // namespace fuzzkit
