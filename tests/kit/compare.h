// Comparisons whose failure message says where two results part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// "first difference at offset N (got X, want Y), sizes A and B", or "sizes differ: A and B
// (equal up to N)", or "" when the two are equal.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);
// The first offset at which a and b differ (the shorter length when one is a prefix of the
// other), or -1 when they are equal.
long difference_offset(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

bool contains(const std::string& haystack, const std::string& needle);

}  // namespace kit
