// The tool's own words, in one table, for what the extraction program's core reports to it:
// why a file is no usable archive, what is wrong with its directory, and how each entry of
// extract and test ended. The stub keeps its texts (base/messages.h); the tool shows none of
// them. Every message names the file (the archive's path, or the entry's name, or the path it
// is written to) and then the reason: "ERROR: PATH: REASON". The README's "Messages of
// zaf-pack" lists them beside the stub's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace words {

// ---- Reading a file. Each is the reason after "ERROR: PATH: " or "WARNING: PATH: ".

constexpr const char* NO_TRAILER = "not a self-extracting archive (no trailer found)";
// A file without a trailer that holds a stub's settings block.
constexpr const char* NO_TRAILER_BUT_STUB =
    "not a self-extracting archive (no trailer found); it holds the extraction program, so it is "
    "probably truncated (cut short while it was copied or downloaded)";
constexpr const char* ENTRY_COUNT_OUT_OF_RANGE =
    "not a self-extracting archive (its trailer counts %ld entries, where 0 to 300 can be)";
constexpr const char* DIRECTORY_BEFORE_FILE = "damaged directory (its trailer puts it before the start of the file)";
constexpr const char* NO_USABLE_RECORD = "damaged directory (none of its %d records can be used)";
// Warnings: the rest of the directory is used.
constexpr const char* SHORT_DIRECTORY = "damaged directory (the file ends after %d of its %d records)";
constexpr const char* RECORD_REJECTED =
    "damaged directory (record %d, %s, points outside the file's data); that entry is left out";
constexpr const char* NO_SETTINGS_BLOCK = "has no single settings block; entries at data offset 0 are passed over.";

// ---- An entry's line: a head, then its outcome.

constexpr const char* EXTRACT_HEAD = "Extracting: %-12s  ";
constexpr const char* KEEP_HEAD = "Keeping:    %-12s  ";
constexpr const char* SKIP_HEAD = "Skipping:   %-12s  ";
constexpr const char* TEST_HEAD = "%-12s  ";

constexpr const char* TEST_OK = "OK";
constexpr const char* VERIFIED = "verified";
constexpr const char* VERIFIED_REPLACING = "verified, replaced the file that was there";
// After the reason of a corrupted entry: what became of its data.
constexpr const char* WRITTEN_ANYWAY = "; written all the same, as no file of its name was there";
constexpr const char* EXISTING_KEPT = "; not written, the file that was there is kept";
constexpr const char* WRITTEN_OVER = "; written over the file that was there (--force)";
constexpr const char* TO_STANDARD_OUTPUT = "; its bytes went to standard output as they were decoded";
// A file whose data could not take its name: "verified" or the corruption before it.
constexpr const char* LEFT_IN_TEMP = ", but it cannot take its name; its data are left in %s";

// Entries not decoded at all.
constexpr const char* UNSAFE_NAME = "unsafe name (it would reach outside the folder, or a device), skipped";
constexpr const char* UNKNOWN_METHOD = "unknown compression method 0x%02X, skipped";
constexpr const char* DATA_UNREACHABLE = "its data cannot be reached in the archive, skipped";
constexpr const char* NO_TEMP_FILE = "no temporary file can be made in %s (%s), skipped";
constexpr const char* NO_FILE_HERE = "no file can be made in %s (%s), skipped";
constexpr const char* HELD_BY_DIRECTORY = "a directory is there under its name, skipped";
constexpr const char* HELD_BY_OTHER = "a pipe, a device or a socket is there under its name, skipped";
// An entry the core let go without a word of its own (never expected).
constexpr const char* NOT_EXTRACTED = "not extracted";
constexpr const char* KEEPING = "a file of this name is there and is not replaced (--keep)";

// ---- The end of a run: a file that takes no more bytes ("ERROR: PATH: " and one of these;
// the entry's line ends "stopped: " and the same), and an interrupt, which ends the line open.

constexpr const char* FILE_SIZE_LIMIT = "file size limit reached";
constexpr const char* OUT_OF_DISK_SPACE = "out of disk space";
constexpr const char* CANNOT_WRITE = "cannot be written (%s)";
constexpr const char* STOPPED = "stopped: ";
constexpr char INTERRUPTED_LINE[] = "interrupted\n";
// The run cannot begin (status 23). Out of memory (status 20) is said in the extraction
// program's words, by the core that meets it.
constexpr const char* NO_NULL_DEVICE = "ERROR: the null device cannot be opened\n";

}  // namespace words

// "corrupted (REASON)" for the verdict the core gave (its reason text, or nullptr), where the
// archive ended inside a stored entry's data when ended_early, and the decoder wrote decoded
// bytes of the recorded ones.
std::string corruption_text(const char* core_reason, bool ended_early, uint64_t decoded, int32_t recorded);

// Why a write just failed, in the tool's words (FILE_SIZE_LIMIT, OUT_OF_DISK_SPACE or
// CANNOT_WRITE with the system's text): asks the system by one more write of a byte to the
// handle, which a file that takes no more refuses with the reason (a write cut short gives
// none).
std::string write_failure_text(plat::handle h);

// A printf format of the table, filled in.
std::string words_format(const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;
