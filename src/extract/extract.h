// Extraction of the directory's entries into the current directory.
#pragma once

#include <string>

// Extracts every chosen entry of directory_table.
void extract_all();
// Extracts entry index of directory_table through the temporary file into dir_path.
void extract_entry(int index, const std::string& dir_path);
