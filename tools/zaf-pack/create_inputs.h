// The files create stores and the names it stores them under, from the command line: files,
// the regular files of folders, and files given a name of the user's choosing.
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

// Expands folders into their regular files, gives every file its entry name and checks what
// an entry can hold. Refusals are said on standard error, each naming its file, and make the
// result false; warnings (permissions that cannot be kept) are said too.
bool gather_inputs(const std::vector<create_item>& items, std::vector<input_file>* inputs);
