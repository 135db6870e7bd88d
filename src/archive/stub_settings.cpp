// The settings block with its defaults. It is kept in the executable exactly as the program
// reads it, and read through a volatile access so that the compiler cannot fold the default
// values into the code: a writer's patched copy must change what the program does.
#include "archive/stub_settings.h"

extern "C" const stub_settings_block stub_settings = {
    {'~', '~', '~'},
    'y',
    "Self-extracting archive made with zaf-pack.\n"
    "It unpacks its files into the current directory.\n",
    {'`', '`', '`'},
    "ZAF-A501.EXE",
};

namespace {

const volatile stub_settings_block& settings_in_image() { return stub_settings; }

}  // namespace

uint8_t read_extract_option() { return static_cast<uint8_t>(settings_in_image().extract_option); }

void read_banner_text(char out[BANNER_FIELD_SIZE]) {
    for (int i = 0; i < BANNER_FIELD_SIZE; ++i) out[i] = settings_in_image().banner_text[i];
    out[BANNER_FIELD_SIZE - 1] = '\0';
}

void read_stored_name(char out[STORED_NAME_SIZE]) {
    for (int i = 0; i < STORED_NAME_SIZE; ++i) out[i] = settings_in_image().stored_name[i];
    out[STORED_NAME_SIZE - 1] = '\0';
}
