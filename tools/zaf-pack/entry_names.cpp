// Mapping file names to unique plain DOS names.
#include "entry_names.h"

#include <cstring>

#include "dos_name.h"

namespace {

// Lower case is missing because dos_characters has raised it before asking.
bool allowed_in_dos_name(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Upper case, spaces dropped, every other character DOS refuses (a dot inside the base too)
// as "_".
std::string dos_characters(const std::string& part) {
    std::string out;
    for (char c : part) {
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Works byte by byte, so a letter of two bytes in UTF-8 becomes "__".
        out += allowed_in_dos_name(c) ? c : '_';
    }
    return out;
}

// Taken by another entry, or by a device: "CON.TXT" is the console to DOS and Windows.
bool is_taken(const std::string& name, const std::vector<std::string>& taken) {
    if (!is_file_name_everywhere(name)) return true;
    for (const std::string& t : taken)
        if (same_dos_name(t, name)) return true;
    return false;
}

}  // namespace

std::string dos_form(const std::string& name) {
    // Leading dots (a hidden file's) say nothing about its extension.
    size_t start = name.find_first_not_of('.');
    // A name of dots alone leaves nothing here and ends up as "_".
    std::string rest = start == std::string::npos ? std::string() : name.substr(start);
    // The last dot divides the name: "my.notes.text" gives base "MY_NOTES" and extension "TEX",
    // while ".bashrc" gives "BASHRC" with no extension.
    size_t dot = rest.rfind('.');
    std::string base = dos_characters(rest.substr(0, dot));
    std::string ext = dot == std::string::npos ? std::string() : dos_characters(rest.substr(dot + 1));
    // A DOS name needs at least one character before the dot; "  .txt" becomes "_.TXT".
    if (base.empty()) base = "_";
    base = base.substr(0, 8);
    ext = ext.substr(0, 3);
    return ext.empty() ? base : base + "." + ext;
}

std::string unique_dos_name(const std::string& candidate, const std::vector<std::string>& taken) {
    if (!is_taken(candidate, taken)) return candidate;
    size_t dot = candidate.find('.');
    std::string base = candidate.substr(0, dot);
    // Keeps its dot, so it can be appended as it is.
    std::string ext = dot == std::string::npos ? std::string() : candidate.substr(dot);
    // The largest number makes a tail of 7 characters, which leaves room for one of the base.
    for (int n = 1; n <= 999999; ++n) {
        std::string tail = "~" + std::to_string(n);
        // The base shrinks as the number grows: "LONGNAME.TXT" gives "LONGNA~1.TXT", and at 10
        // "LONGN~10.TXT".
        std::string name = base.substr(0, 8 - tail.size()) + tail + ext;
        if (!is_taken(name, taken)) return name;
    }
    return "";
}
