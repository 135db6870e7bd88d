// Extraction of the directory's entries into the current directory.
#pragma once

#include <cstdint>

// What happens to a corrupted file when a file of its name exists. The program asks the user
// (and keeps the existing file in quiet mode); the archive tool decides without asking.
enum corrupted_policy { ASK_USER, KEEP_EXISTING, REPLACE_EXISTING };

struct extract_settings {
    uint8_t extract_option;                // 'y': entries at data offset 0 are extracted too
    corrupted_policy on_corrupted_existing;
    bool escape_names;                     // names shown with control characters as \xNN
    // Says that the disk is full while the entry shown under this name is written, before the
    // run ends with status 25; none: the program's own message, which names the drive.
    void (*report_disk_full)(const char* shown_name) = nullptr;
};

// Extracts every chosen entry of directory_table as the program does: with extract_option
// from the settings block, asking about corrupted files, names shown as they are stored.
void extract_all();
// The same with settings of the caller's own.
void extract_chosen(const extract_settings& settings);
// Extracts entry index of directory_table through the temporary file into dir_path. The
// archive ends at archive_end, which bounds what the entry can deliver. dir_path is as
// current_directory gives it: empty, or a directory ending in its separator.
void extract_entry(int index, const char* dir_path, int64_t archive_end, const extract_settings& settings);
