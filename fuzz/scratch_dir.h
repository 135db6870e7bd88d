// The scratch directory of the targets that extract files: a work directory with two files
// that exist before every run, and a sibling directory with a canary file, all under a fresh
// directory in /dev/shm (or /tmp), removed when the process ends. After a run, check_scratch
// finds what extraction may never do.
#pragma once

#include <map>
#include <set>
#include <string>

#include "archive_model.h"

namespace fuzzkit {

struct scratch {
    std::string root, work, outside, home;  // home: the directory the process started in
};

// Makes the directories once; later calls give the same ones.
const scratch& scratch_dirs();

// Empties the work directory and writes the files that exist before the run.
void prepare_work_dir();

// The entries' names from the directory model, with their original sizes.
std::multimap<std::string, int32_t> entry_names(const directory_model& m);

// After a run: only entry names and the existing files in the work directory, all of them
// regular files; no temporary file left; the existing files still there, each untouched or
// (unless replace_allowed) replaced only by a file of an entry's original size, that is a
// verified one; nothing beside the work directory changed. Aborts with a message on a finding.
void check_scratch(const std::multimap<std::string, int32_t>& entries, bool replace_allowed);

// Lists a directory, without "." and "..".
std::set<std::string> names_in(const std::string& dir);

// Reports a finding and aborts, from the directory the process started in.
[[noreturn]] void finding(const std::string& what);

}  // namespace fuzzkit
