// The files create and add store and the names they store them under, from the command
// line: files, the regular files of folders (with --flat of their whole trees), and files
// given a name of the user's choosing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct create_item {
    std::string path;
    std::string name;  // chosen with --as; empty: taken from the path
};

struct input_file {
    std::string path;
    std::string name;  // the entry name
    bool mapped;       // made from a file name that is no plain DOS name, or a device's
    int64_t size;
    int32_t mod_time;
    plat::file_facts examined;  // the file as it was found, which it must still be when read
};

// How folders are taken.
struct folder_rules {
    // The files of the whole tree, sorted and depth first, each under its own name (one that
    // an earlier entry has is mapped to a unique DOS name); else a folder's sub-folders are
    // skipped with one warning.
    bool flat = false;
    // What would be skipped (sub-folders without flat, links to no regular file, devices,
    // pipes and sockets in a folder) is refused instead.
    bool strict = false;
};

// Expands folders into their regular files, gives every file its entry name and checks what
// an entry can hold. Refusals are said on standard error, each naming its file, and make the
// result false; warnings (what is skipped, permissions that cannot be kept) are said too.
// *skipped: how many items of the folders were skipped.
bool gather_inputs(const std::vector<create_item>& items, const folder_rules& rules, std::vector<input_file>* inputs,
                   size_t* skipped);

// "N skipped, each named above", for the result line of a run that skipped some.
std::string skipped_note(size_t skipped);
