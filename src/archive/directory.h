// Finding the archive inside the program's own file and loading its directory.
#pragma once

#include <cstdint>

#include "archive/records.h"
#include "platform/platform.h"

extern char self_path[plat::PATH_ROOM];  // the path under which the own file was opened
extern plat::handle archive_handle;      // the own file, open for the whole run
extern uint8_t archive_trailer[ARCHIVE_TRAILER_SIZE];
extern plat::far_bytes directory_table;  // MAX_ENTRIES records of DIR_ENTRY_SIZE bytes
extern int16_t dir_count;                // accepted records in directory_table

// Start-up: reserve the near heap, take directory_table, release the reservation.
void take_directory_table();

// Results of locate_directory besides a directory position.
constexpr int64_t LOCATE_NEGATIVE_DIRECTORY = -1;
constexpr int64_t LOCATE_NOT_AN_ARCHIVE = -2;

// Searches the last 2515 bytes of the file for the magic, reads the archive_trailer that ends
// with it and returns where the directory begins, with the file positioned there, or one of the
// two negative results above.
int64_t locate_directory(plat::handle file, uint8_t trailer[ARCHIVE_TRAILER_SIZE]);

// Opens the own file (under the start path, else under stored_name), locates the directory
// and loads the records that pass their checks. Ends the run when nothing can be extracted.
void load_directory(const char* start_path);
