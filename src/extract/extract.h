// Extraction of the directory's entries into the current directory.
#pragma once

#include <cstdint>
#include <string>

// What happens to a corrupted file when a file of its name exists. The program asks the user
// (and keeps the existing file in quiet mode); the archive tool decides without asking.
enum corrupted_policy { ASK_USER, KEEP_EXISTING, REPLACE_EXISTING };
extern corrupted_policy on_corrupted_existing;

// Extracts every chosen entry of directory_table, with extract_option from the settings block.
void extract_all();
// The same with a given extract_option: entries at offset 0 are chosen only when it is 'y'.
void extract_chosen(uint8_t extract_option);
// Extracts entry index of directory_table through the temporary file into dir_path.
void extract_entry(int index, const std::string& dir_path);
