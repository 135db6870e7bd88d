// Plain DOS file names: 8 + 3 characters from the set DOS accepts in a name.
#include "dos_name.h"

#include <cstring>

#include "platform/platform.h"

namespace {

const char* const DOS_NAME_RULE =
    "1 to 8 characters, optionally a dot and 1 to 3 more; letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~";
// The names is_windows_device_name takes for devices, as far as a plain DOS name can spell them.
const char* const DEVICE_NAME_RULE =
    "CON, PRN, AUX, NUL, CLOCK$, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, with any extension";

bool dos_name_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating null of its string, so without the first test a zero byte
    // inside a name would pass as a DOS character.
    return c != '\0' && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Checks the half-open range from..to. An empty range passes, so is_dos_name tests the lengths
// itself.
bool all_name_chars(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (!dos_name_char(s[i])) return false;
    return true;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_dos_name(const std::string& name) {
    // The first dot splits the name. A second one lands in the extension and fails there, the dot
    // being no name character: "A.B.C" has the extension "B.C", three long but refused.
    size_t dot = name.find('.');
    size_t base_len = dot == std::string::npos ? name.size() : dot;
    if (base_len < 1 || base_len > 8 || !all_name_chars(name, 0, base_len)) return false;
    if (dot == std::string::npos) return true;
    // "A.TXT" gives 5 - 1 - 1 = 3; a name ending in its dot gives 0 and is refused.
    size_t ext_len = name.size() - dot - 1;
    return ext_len >= 1 && ext_len <= 3 && all_name_chars(name, dot + 1, name.size());
}

// Only ASCII letters are folded; other bytes must match exactly.
bool same_dos_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool is_file_name_everywhere(const std::string& name) {
    return is_dos_name(name) && !plat::is_windows_device_name(name.c_str());
}

// Makes the two tests of is_file_name_everywhere in the same order, so the text is empty exactly
// when that returns true.
std::string name_refusal(const std::string& name) {
    if (!is_dos_name(name)) return "\"" + name + "\" is not a plain DOS file name (" + DOS_NAME_RULE + ")";
    if (plat::is_windows_device_name(name.c_str()))
        return "\"" + name + "\" is a device name to DOS and Windows (" + DEVICE_NAME_RULE + "), not a file name there";
    return "";
}
