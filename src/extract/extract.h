// Extraction of a session's entries into the current directory.
#pragma once

#include <cstdint>

#include "extract/session.h"

// Extracts every chosen entry of the session's directory as its settings say.
void extract_chosen(extraction_session& s);
// Extracts entry index of the session's directory through the temporary file into dir_path.
// The archive ends at archive_end, which bounds what the entry can deliver. dir_path is as
// current_directory gives it: empty, or a directory ending in its separator.
void extract_entry(extraction_session& s, int index, const char* dir_path, int64_t archive_end);

// ---- The stub's run (stub_session.cpp): a session made of its globals (the streams, the
// directory, the own file), its codes added to error_total and warning_total.

// The stub's session, brought up to date with its globals.
extraction_session& stub_session_now();
// Extracts every chosen entry as the program does: with extract_option from the settings
// block, asking about corrupted files, names shown as they are stored.
void extract_all();
// One entry of directory_table, with settings of the caller's own.
void extract_entry(int index, const char* dir_path, int64_t archive_end, const extract_settings& settings);
