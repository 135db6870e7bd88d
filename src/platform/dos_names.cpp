// The names DOS gives another meaning or cannot hold.
#include "platform/dos_names.h"

#include <cstring>

namespace plat {
namespace dos {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_device_name(const char* name) {
    size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    // Device names run from three characters (CON) to six (CLOCK$); the bound also keeps the copy
    // inside up, whose last byte stays NUL for strcmp.
    if (base < 3 || base > 6) return false;
    char up[7] = {};
    for (size_t i = 0; i < base; ++i) up[i] = upper(name[i]);
    static const char* const WHOLE[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : WHOLE)
        if (strcmp(up, device) == 0) return true;
    // COM1 passes; COM0 fails on its digit, COM10 on its length of five.
    return base == 4 && (strncmp(up, "COM", 3) == 0 || strncmp(up, "LPT", 3) == 0) && up[3] >= '1' && up[3] <= '9';
}

bool is_file_name_char(char c) {
    // Without the cast, bytes above 127 would be refused as negative where char is signed.
    return static_cast<unsigned char>(c) >= 32 && strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

}  // namespace dos
}  // namespace plat
