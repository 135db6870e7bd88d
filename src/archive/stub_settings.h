// The settings block inside the program's own executable: the option byte, the banner and
// the name under which the program looks for itself. A writer patches these bytes in a copy
// of the executable; the program reads them in place at run time.
#pragma once

#include <cstdint>

constexpr int STUB_SETTINGS_SIZE = 276;
constexpr int MARKER_SIZE = 3;
constexpr int EXTRACT_OPTION_OFFSET = 3;
constexpr int BANNER_OFFSET = 4;
constexpr int BANNER_FIELD_SIZE = 256;
constexpr int NAME_MARKER_OFFSET = 260;
constexpr int STORED_NAME_OFFSET = 263;
constexpr int STORED_NAME_SIZE = 13;
static_assert(STORED_NAME_OFFSET + STORED_NAME_SIZE == STUB_SETTINGS_SIZE, "block is 276 bytes");
static_assert(NAME_MARKER_OFFSET == BANNER_OFFSET + BANNER_FIELD_SIZE, "name marker follows banner");

// The block as it lies in the image: single bytes only, so there is no padding.
struct stub_settings_block {
    char marker[MARKER_SIZE];       // "~~~", never read
    char extract_option;            // 'y': entries at offset 0 are extracted too
    char banner_text[BANNER_FIELD_SIZE];
    char name_marker[MARKER_SIZE];  // three grave accents, never read
    char stored_name[STORED_NAME_SIZE];
};
static_assert(sizeof(stub_settings_block) == STUB_SETTINGS_SIZE, "settings block is 276 bytes");

// Read-only data, which the linker places before the code's tables and the writable data:
// well away from the end of the stripped executable, where the trailer search must find no
// magic (the default stored name holds one).
extern "C" const stub_settings_block stub_settings;

uint8_t read_extract_option();
// Copies banner_text into out (256 bytes), always NUL-terminated.
void read_banner_text(char out[BANNER_FIELD_SIZE]);
// Copies stored_name into out (13 bytes), always NUL-terminated.
void read_stored_name(char out[STORED_NAME_SIZE]);
