// Plain DOS file names: 8 + 3 characters from the set DOS accepts in a name.
#include "dos_name.h"

#include <cstring>

namespace {

bool dos_name_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating null of its string, so a null character has to be excluded
    // first.
    return c != '\0' && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool all_name_chars(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (!dos_name_char(s[i])) return false;
    return true;
}

// Folds ASCII letters only, whatever the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_dos_name(const std::string& name) {
    // Splitting at the first dot leaves a second one in the extension, where all_name_chars
    // refuses it: "a.b.c" fails. So do ".txt", with an empty base, and "a.", with an empty
    // extension.
    size_t dot = name.find('.');
    size_t base_len = dot == std::string::npos ? name.size() : dot;
    if (base_len < 1 || base_len > 8 || !all_name_chars(name, 0, base_len)) return false;
    if (dot == std::string::npos) return true;
    size_t ext_len = name.size() - dot - 1;
    return ext_len >= 1 && ext_len <= 3 && all_name_chars(name, dot + 1, name.size());
}

bool same_dos_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}
