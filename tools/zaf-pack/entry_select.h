// Choosing entries by the names and patterns of the command line.
#pragma once

#include <string>

// Whether name matches pattern: "*" stands for any run of characters, "?" for any one, and
// letters match without regard to case, as DOS names do.
bool name_matches(const std::string& pattern, const std::string& name);
