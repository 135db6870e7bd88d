// For which system a stub was built, told from the first bytes of its executable: an ELF
// file (Linux), a PE file (Windows: an MZ header whose extended header leads to "PE"), or a
// plain MZ file, which is a real-mode DOS program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class stub_system { UNKNOWN, LINUX, WINDOWS, DOS };

stub_system system_of_stub(const uint8_t* image, size_t size);

// "Linux (ELF)", "Windows (PE)", "MS-DOS (real-mode MZ)", "unknown".
std::string stub_system_text(stub_system s);

// Whether DOS can run a program under this file name: an 8.3 name ending in .EXE (the last
// part of the path, any case).
bool is_dos_program_name(const std::string& path);
