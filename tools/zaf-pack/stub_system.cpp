// Telling a stub's system from its executable.
#include "stub_system.h"

#include <cstring>

#include "dos_name.h"
#include "path_text.h"

namespace {

uint32_t load16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t load32(const uint8_t* p) { return load16(p) | load16(p + 2) << 16; }

}  // namespace

stub_system system_of_stub(const uint8_t* image, size_t size) {
    if (size >= 4 && memcmp(image, "\x7f" "ELF", 4) == 0) return stub_system::LINUX;
    if (size < 28 || image[0] != 'M' || image[1] != 'Z') return stub_system::UNKNOWN;
    // A new-style executable keeps its relocation table at 40h or later and the offset of its
    // extended header at 3Ch; a DOS program may hold anything there.
    if (size >= 0x40 && load16(image + 0x18) >= 0x40) {
        // The offset is the file's own word: compared with what is there without an overflow.
        uint32_t pe = load32(image + 0x3C);
        if (pe <= size && size - pe >= 4 && memcmp(image + pe, "PE\0\0", 4) == 0) return stub_system::WINDOWS;
    }
    return stub_system::DOS;
}

std::string stub_system_text(stub_system s) {
    switch (s) {
        case stub_system::LINUX: return "Linux (ELF)";
        case stub_system::WINDOWS: return "Windows (PE)";
        case stub_system::DOS: return "MS-DOS (real-mode MZ)";
        default: return "unknown";
    }
}

bool is_dos_program_name(const std::string& path) {
    std::string name = base_name(path);
    if (name.size() < 5) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return extension == ".EXE" && is_dos_name(name);
}
