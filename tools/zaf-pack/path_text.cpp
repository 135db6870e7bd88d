// Splitting paths as the command line gives them.
#include "path_text.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// The position of the last separator at or before end, or npos.
size_t last_separator(const std::string& path, size_t end) {
    // The path must not be empty, or size() - 1 wraps around; both callers check first. Testing i
    // before the decrement lets index 0 be examined and still ends the loop.
    for (size_t i = std::min(end, path.size() - 1) + 1; i-- > 0;)
        if (plat::is_path_separator(path[i])) return i;
    return std::string::npos;
}

}  // namespace

std::string base_name(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && plat::is_path_separator(path[end - 1])) --end;
    // Only separators were given: "//" gives "/". Returning here also keeps end - 1 below from
    // wrapping.
    if (end == 0) return path.empty() ? path : path.substr(0, 1);
    size_t slash = last_separator(path, end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

std::string directory_of(const std::string& path) {
    size_t slash = path.empty() ? std::string::npos : last_separator(path, path.size() - 1);
    if (slash == std::string::npos) return ".";
    // A separator at index 0 is kept, so "/a" gives "/" rather than an empty string.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string path_in(const std::string& dir, const std::string& name) {
    // Joining "/" and "a" gives "/a", not "//a".
    if (!dir.empty() && plat::is_path_separator(dir.back())) return dir + name;
    return dir + "/" + name;
}
