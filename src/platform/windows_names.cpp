// The names Windows takes for devices. Windows strips the trailing dots and spaces of a name,
// takes the part before the first dot as the base, strips its trailing spaces too, and opens
// the device whatever extension follows: "nul .txt" is the null device and "COM1.LOG" a serial
// port. The rule needs nothing of the system, so it is built and tested on every system.
#include <cstring>

#include "platform/platform.h"

namespace plat {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A digit that ends COMn and LPTn: 0 to 9, and the superscripts one, two and three, as the
// ANSI code page spells them and as UTF-8 does.
bool device_digit(const char* p, size_t length) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (length == 1) return (u[0] >= '0' && u[0] <= '9') || u[0] == 0xB9 || u[0] == 0xB2 || u[0] == 0xB3;
    return length == 2 && u[0] == 0xC2 && (u[1] == 0xB9 || u[1] == 0xB2 || u[1] == 0xB3);
}

}  // namespace

bool is_windows_device_name(const char* name) {
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) --length;
    size_t base = 0;
    while (base < length && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    if (base < 3 || base > 7) return false;
    char up[8] = {};
    for (size_t i = 0; i < base; ++i) up[i] = upper(name[i]);
    static const char* const WHOLE[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : WHOLE)
        if (strcmp(up, device) == 0) return true;
    return (strncmp(up, "COM", 3) == 0 || strncmp(up, "LPT", 3) == 0) && device_digit(name + 3, base - 3);
}

}  // namespace plat
