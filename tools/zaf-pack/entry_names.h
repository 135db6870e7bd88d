// The names entries are stored under: a name given as a plain DOS name is kept as it is, and
// any other, a device name of DOS or Windows included, is turned into an upper-case DOS name
// that no other entry has and that is no device's.
#pragma once

#include <string>
#include <vector>

// The DOS name closest to a file's name: upper case, characters DOS refuses replaced by "_"
// (spaces dropped), the base cut to 8 characters and the last extension to 3.
std::string dos_form(const std::string& name);

// A name like candidate that none of taken has (DOS names ignore case) and that is no device
// name: candidate itself when it is free, otherwise its base shortened to make room for "~N"
// with the lowest free N. Empty when every such name is taken.
std::string unique_dos_name(const std::string& candidate, const std::vector<std::string>& taken);
