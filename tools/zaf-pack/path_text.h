// The parts of a path given on the command line, by the system's separators.
#pragma once

#include <string>

// The last component, trailing separators ignored ("a/b/" gives "b").
std::string base_name(const std::string& path);
// Everything before the last component, "." when there is none.
std::string directory_of(const std::string& path);
// The path of name inside the folder dir.
std::string path_in(const std::string& dir, const std::string& name);
