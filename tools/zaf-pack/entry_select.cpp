// Wildcard matching of entry names, in time bounded by the product of the two lengths.
#include "entry_select.h"

namespace {

char folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool name_matches(const std::string& pattern, const std::string& name) {
    // The last "*" seen and the name position it was tried at: on a mismatch, the star takes
    // one more character and matching resumes after it.
    size_t p = 0, n = 0;
    size_t star = std::string::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || folded(pattern[p]) == folded(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
