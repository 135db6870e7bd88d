// An extraction session: everything the extraction of a directory's entries needs, handed to
// the core by whoever runs it (the stub's driver, the tool's commands), so that the core reads
// no global of theirs: the message streams, the accepted records, the archive's handle and
// path, the settings, the channels with the decoder's context, and a report through which
// each entry's start, progress, verdict and installation are told. The stub's report prints
// the program's own texts; the tool may report in words of its own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "extract/channels.h"

// What happens to a corrupted file when a file of its name exists. The program asks the user
// (and keeps the existing file in quiet mode); the archive tool decides without asking.
enum corrupted_policy { ASK_USER, KEEP_EXISTING, REPLACE_EXISTING };

struct extract_settings {
    uint8_t extract_option;  // 'y': entries at data offset 0 are extracted too
    corrupted_policy on_corrupted_existing;
    bool escape_names;       // names shown with control characters as \xNN
};

// Why an entry was not extracted at all.
enum entry_skip {
    SKIP_UNSAFE_NAME,     // a name that would reach outside the current directory
    SKIP_NO_TEMP_FILE,    // the temporary file could not be created
    SKIP_CANNOT_SEEK,     // the entry's data cannot be reached in the archive
    SKIP_UNKNOWN_METHOD,  // after its line began
};

struct extraction_session;

// The report of an extraction. Each call is given the session (its streams, its totals) and
// the name as the messages show it.
struct extraction_report {
    // The entry's line begins, before its bytes are decoded.
    void (*start)(extraction_session& s, const char* shown_name);
    // The share of the entry's stored bytes consumed so far (may be empty: nothing shown).
    void (*progress)(extraction_session& s, int percent);
    void (*skipped)(extraction_session& s, entry_skip why, const char* shown_name);
    // A stored entry's archive ended before its bytes did (its verdict follows).
    void (*ended_early)(extraction_session& s);
    // The checks' verdict: reason nullptr for an intact entry, else the corruption's reason.
    void (*verdict)(extraction_session& s, const char* shown_name, const char* reason);
    // A corrupted entry where a file of its name exists and the settings say ASK_USER:
    // whether the corrupted file replaces it.
    bool (*replace_existing)(extraction_session& s);
    // The file was installed under its name (may be empty: nothing told), or could not be,
    // and its data stay in the temporary file temp_name.
    void (*installed)(extraction_session& s, const char* shown_name);
    void (*not_installed)(extraction_session& s, const char* shown_name, const char* temp_name);
    // The disk is full while the entry is written; the run then ends with status 25.
    void (*disk_full)(extraction_session& s, const char* shown_name, char drive_letter);
};

struct extraction_session {
    FILE* out = stdout;               // messages and the extraction lines
    FILE* err = stderr;               // errors
    FILE* progress = stdout;          // the percentages
    bool quiet = false;               // every stream is the null device: nothing is asked
    plat::far_cbytes directory = nullptr;  // entry_count records of DIR_ENTRY_SIZE bytes
    int entry_count = 0;
    plat::handle archive = -1;        // the self-extracting file, open for the session
    const char* archive_path = "";    // as the messages name it
    extract_settings settings{0, ASK_USER, false};
    const extraction_report* report = nullptr;
    entry_channel* channel = nullptr;  // the buffers and the decoder's context
    int16_t errors = 0;                // the codes the report added
    int16_t warnings = 0;
};

// The program's own report: its texts on the session's streams, its codes in the totals.
extern const extraction_report stub_report;

// Points the session's channel at the session, so that its percentages reach the report.
void attach_channel(extraction_session& s, entry_channel& c);
