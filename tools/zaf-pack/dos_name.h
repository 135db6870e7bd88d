// The names a self-extracting file can hold for its entries: plain DOS file names.
#pragma once

#include <string>

// Whether name is 1 to 8 characters, optionally followed by a dot and 1 to 3 characters,
// all of them letters, digits or DOS punctuation.
bool is_dos_name(const std::string& name);

// The two names are the same file to DOS, which ignores case.
bool same_dos_name(const std::string& a, const std::string& b);
