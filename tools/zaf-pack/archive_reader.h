// Opening a self-extracting file without running it: the trailer search and the directory
// checks of the extraction program, with every problem reported instead of ending the run,
// and the settings block of its stub.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/records.h"
#include "archive/stub_settings.h"
#include "platform/platform.h"

using dir_record = std::array<uint8_t, DIR_ENTRY_SIZE>;

enum reader_result {
    READER_OK,
    READER_CANT_OPEN,            // the file cannot be opened (or is not a regular file)
    READER_NOT_AN_ARCHIVE,       // no magic, or an entry count out of range
    READER_DIRECTORY_CORRUPTED,  // the directory position would be negative
    READER_TOO_CORRUPTED,        // records were listed, none of them usable
};

struct sfx_reader {
    std::string path;
    plat::handle handle = -1;
    int64_t directory_pos = 0;                // where the directory begins
    uint8_t trailer[ARCHIVE_TRAILER_SIZE] = {};
    int32_t entry_count = 0;
    std::vector<dir_record> records;          // the accepted records, in directory order
    std::vector<std::string> warnings;        // the directory warnings, each a whole line

    // The settings block of the stub. When none (or more than one) is found, the extraction
    // program's choice of entries at data offset 0 is not known; such entries are passed over.
    bool settings_found = false;
    uint8_t extract_option = 0;
    std::string banner;
    std::string stored_name;
};

// Opens the file, finds its directory and reads its records. On a result other than
// READER_OK, *message holds the error line to show; the handle may stay open.
reader_result open_sfx(const std::string& path, sfx_reader* sfx, std::string* message);

// open_sfx for the commands: on failure prints the directory warnings met so far and the
// error on standard error, and returns false.
bool open_sfx_or_report(const std::string& path, sfx_reader* sfx);

// Prints the directory warnings, and one for a missing settings block, on standard error;
// returns their number.
int print_reader_warnings(const sfx_reader& sfx);

// Whether the extraction program of this file extracts the record.
bool record_chosen(const sfx_reader& sfx, const dir_record& record);

// A text as it is safe to show on a terminal: control and non-ASCII bytes as \xNN, line feeds
// kept when asked (a banner's lines). The one rule for every name in every message of the
// tool, whether it comes from a file read, a folder or the command line.
std::string printable(const std::string& text, bool keep_line_feeds = false);
std::string record_name(const dir_record& record);
