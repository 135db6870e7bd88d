// The tool's report of an extraction, which the core is handed with the session in place of
// the stub's: what the core tells of each entry becomes the entry's line in the tool's own
// words (tool_words.h), and the entries that did not end as an intact file are counted. The
// stub's texts, its codes and its question play no part.
#pragma once

#include <string>

#include "archive_reader.h"
#include "entry_line.h"
#include "extract/session.h"

struct tool_report {
    entry_line line;              // the entries' lines; its stream is nullptr when quiet
    // Quiet: no lines, but the outcome of each entry that failed is an error on standard error.
    bool quiet = false;
    std::string folder;           // the folder the files go to, as messages name it ("." or DIR)
    // The entry being extracted, as the tool knew it before the core took it.
    const dir_record* record = nullptr;
    std::string shown;            // its name as every message shows it
    bool existed = false;         // a file was there under its name
    // What the core told of it.
    bool judged = false;          // a verdict came
    const char* reason = nullptr;  // the verdict's reason; nullptr: intact
    uint64_t decoded = 0;         // the bytes the decoder wrote
    bool ended_early = false;
    bool said = false;            // its outcome is out
    int failed = 0;               // the entries said to have failed so far
};

// The session as the tool hands it to the core, with the tool's report beside it, where the
// report's calls find it: the session comes first, so that the one is found from the other.
struct reported_session {
    extraction_session session;
    tool_report* report = nullptr;
};

// The report's calls, for a session that is a reported_session's.
extern const extraction_report tool_extraction_report;

// Before the core extracts the entry: its head is written (a reader of standard output gone
// away ends the run here).
void begin_entry(tool_report* r, const dir_record& record, bool existed);
// After the core is done with it: says the outcome the core left unsaid (a corrupted entry
// whose data were dropped, the file there kept).
void end_entry(tool_report* r);

// A whole line for an entry the tool decided on itself (kept, or refused for what is under its
// name): head (words::KEEP_HEAD, SKIP_HEAD) and outcome on standard output, or, quiet, for a
// failure, an error on standard error.
void say_entry(tool_report* r, const char* head_format, const std::string& shown, const std::string& outcome,
               bool failure);
