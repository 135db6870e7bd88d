// Comparisons for failure messages.
#include "kit/compare.h"

#include <sstream>

namespace kit {

// Finds where two byte vectors part by scanning their common length, then words that offset as a
// failure message that is empty when they are equal.
long difference_offset(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    long at = difference_offset(got, want);
    if (at < 0) return "";
    size_t i = static_cast<size_t>(at);
    std::ostringstream s;
    // An offset inside both vectors is a differing byte; otherwise one is a prefix of the other,
    // as {1,2,3} and {1,2} part at 2, where the shorter has no byte to print.
    if (i < got.size() && i < want.size())
        s << "first difference at offset " << i << " (got " << unsigned(got[i]) << ", want " << unsigned(want[i])
          << "), sizes " << got.size() << " and " << want.size();
    else
        s << "sizes differ: " << got.size() << " and " << want.size() << " (equal up to " << i << ")";
    return s.str();
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace kit
