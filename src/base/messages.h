// Every fixed text the program can print, in one place.
#pragma once

namespace msg {

// Start-up and memory.
constexpr const char* NULL_CHANNEL = "ERROR: Can't open NULL output channel\n";
// fatal hands this to plat::write_text, not to say, so a conversion added here would get no value.
constexpr const char* OUT_OF_MEMORY = "ERROR: Out of memory\n";

// The question.
constexpr const char* NOTICE = "\nThis program self-extracts to the current directory ...\n\n";
constexpr const char* CONTINUE = "Continue (y,N) ? ";

// Finding and loading the directory.
constexpr const char* CANNOT_FIND_MYSELF = "ERROR: Cannot find myself.  Please rename program to %s\n";
constexpr const char* NOT_AN_ARCHIVE = "ERROR: %s not an ZAF archive file or is corrupted.\n";
// The directory would begin before the file: with the magic ending at 1000, 30 records of 34 bytes
// plus a trailer size of 27 give -47.
constexpr const char* DIRECTORY_CORRUPTED = "ERROR: Directory of archive %s corrupted.\n";
// The first number counts the records read, rejected ones included.
constexpr const char* SHORT_DIRECTORY = "WARNING: Only %d directory entries out of %d found.\n";
// The %s relies on read_directory_records putting a NUL at byte 13 of the record, since the name
// on disk may lack one.
constexpr const char* ENTRY_CORRUPTED = "WARNING: Directory entry # %d, file \"%s\" corrupted .. Ignoring.\n";
// An archive whose entry count is 0 does not get this.
constexpr const char* TOO_CORRUPTED = "ERROR: Archive %s too corrupted to use.\n";

// Extraction.
constexpr const char* CANT_CREATE_TEMP = "ERROR: Can't create temporary file ... Skipping ";
constexpr const char* UNEXPECTED_EOF_SKIP = "ERROR: Unexpected EOF while reading %s ... Skipping\n";
constexpr const char* UNSAFE_NAME = "ERROR: Unsafe file name %s ... Skipping\n";
// The last four spaces are the columns PROGRESS rewrites. The result texts open with four
// backspaces to return to the same place, so these widths must change together.
constexpr const char* EXTRACTING = "Extracting: %-12s  -      ";
constexpr const char* UNKNOWN_METHOD = "\b\b\b\bUNKNOWN compression method ... Skipping\n";
constexpr const char* VERIFIED = "\b\b\b\bVerified.\n";
constexpr const char* FILE_CORRUPTED = "\b\b\b\bERROR: File %s corrupted, %s\n";
constexpr const char* REASON_CRC = "CRC error";
constexpr const char* REASON_OVERFLOW = "Stack Overflow";
constexpr const char* REASON_SIZE = "Size Mismatch";
constexpr const char* CANT_INSTALL = "ERROR: Can't replace %s, its data are left in %s\n";
constexpr const char* OVERWRITE_QUESTION = "Should corrupted file overwrite existing file (y/N) ? ";

// Writing and copying.
constexpr const char* DISK_FULL = "ERROR: Out of disk space on drive %c:, giving up.\n";
constexpr const char* UNEXPECTED_EOF_WARN = "WARNING: Unexpected EOF, ignoring...\n";

// The decoder's progress display.
constexpr const char* PROGRESS = "\b\b\b\b%3d%%";

}  // namespace msg
