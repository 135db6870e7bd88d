// The tool's report of an extraction: the core's calls turned into the entries' lines.
#include "tool_report.h"

#include <cstddef>
#include <type_traits>

#include "archive/records.h"
#include "host_files.h"
#include "tool_output.h"
#include "tool_words.h"

static_assert(std::is_standard_layout<reported_session>::value && offsetof(reported_session, session) == 0,
              "the report finds its state from the session it is given");

namespace {

// Valid only for a session that is the first member of a reported_session, whose report must be
// set before the core makes any call.
tool_report& owner(extraction_session& s) { return *reinterpret_cast<reported_session&>(s).report; }

// The entry's outcome: the end of its line, or, quiet, an error for a failure.
void say_outcome(tool_report& r, const std::string& outcome, bool failure) {
    // The first outcome stands: later ones are dropped, so an entry gets one line and adds at most
    // one to failed.
    if (r.said) return;
    r.said = true;
    if (failure) ++r.failed;
    if (!r.quiet) {
        finish_line(&r.line, outcome);
    } else if (failure) {
        fprintf(stderr, "ERROR: %s: %s\n", r.shown.c_str(), outcome.c_str());
        fflush(stderr);
    }
}

std::string corruption(const tool_report& r) {
    return corruption_text(r.reason, r.ended_early, r.decoded, entry_original_size(r.record->data()));
}

// Nothing to do: begin_entry has already written the entry's head.
void start(extraction_session&, const char*) {}

void progress(extraction_session& s, int percent) { line_progress(&owner(s).line, percent); }

void skipped(extraction_session& s, entry_skip why, const char*) {
    tool_report& r = owner(s);
    switch (why) {
        case SKIP_UNSAFE_NAME:
            say_outcome(r, words::UNSAFE_NAME, true);
            break;
        case SKIP_NO_TEMP_FILE:
            say_outcome(r, words_format(words::NO_TEMP_FILE, r.folder.c_str(), last_system_error().c_str()), true);
            break;
        case SKIP_CANNOT_SEEK:
            say_outcome(r, words::DATA_UNREACHABLE, true);
            break;
        case SKIP_UNKNOWN_METHOD:
            say_outcome(r, words_format(words::UNKNOWN_METHOD, (*r.record)[METHOD_OFFSET]), true);
            break;
    }
}

void ended_early(extraction_session& s) { owner(s).ended_early = true; }

// Only stores what was found. What became of the data is not known yet, so the outcome is left to
// installed, not_installed or end_entry.
void verdict(extraction_session& s, const char*, const char* reason) {
    tool_report& r = owner(s);
    r.judged = true;
    r.reason = reason;
    r.decoded = s.channel->io.out.total;
}

// The tool decides without asking (extract_settings: KEEP_EXISTING or REPLACE_EXISTING).
bool replace_existing(extraction_session&) { return false; }

void installed(extraction_session& s, const char*) {
    tool_report& r = owner(s);
    // Both must hold: an entry cut short by the end of the archive counts as corrupted even when
    // the verdict gave no reason.
    if (r.reason == nullptr && !r.ended_early) {
        say_outcome(r, r.existed ? words::VERIFIED_REPLACING : words::VERIFIED, false);
    } else {
        // For a new file with 90 bytes decoded of 100 recorded, the size reason gives "corrupted
        // (size mismatch: 90 bytes decoded, 100 recorded); written all the same, as no file of its
        // name was there".
        say_outcome(r, corruption(r) + (r.existed ? words::WRITTEN_OVER : words::WRITTEN_ANYWAY), true);
    }
}

// Counted as a failure even when the data are intact, because the file did not get its name.
void not_installed(extraction_session& s, const char*, const char* temp_name) {
    tool_report& r = owner(s);
    std::string verdict_text = r.reason == nullptr && !r.ended_early ? words::VERIFIED : corruption(r);
    say_outcome(r, verdict_text + words_format(words::LEFT_IN_TEMP, (r.folder + "/" + temp_name).c_str()), true);
}

// The core ends the run with status 25 once this returns.
void disk_full(extraction_session& s, const char*, char) {
    tool_report& r = owner(s);
    // This writes one more byte to the entry's output to learn the reason, so the handle must
    // still be open here.
    std::string why = write_failure_text(s.channel->output);
    // say_outcome would print an ERROR line of its own when quiet, so its bookkeeping is done by
    // hand.
    if (r.quiet) {
        // The error below is the entry's only word.
        r.said = true;
        ++r.failed;
    } else {
        say_outcome(r, words::STOPPED + why, true);
    }
    fprintf(stderr, "ERROR: %s/%s: %s\n", r.folder.c_str(), r.shown.c_str(), why.c_str());
    fflush(stderr);
}

}  // namespace

// Filled by position, so the order must follow extraction_report's fields; start and installed
// have the same signature, and the compiler would not notice them swapped.
const extraction_report tool_extraction_report = {start,   progress,  skipped,       ended_early, verdict,
                                                  replace_existing, installed, not_installed, disk_full};

void begin_entry(tool_report* r, const dir_record& record, bool existed) {
    // Only the address is kept: the record must stay alive and in place until end_entry, since
    // corruption and skipped read it.
    r->record = &record;
    r->shown = printable(record_name(record));
    // The fields from here to said are reset so that nothing of the previous entry leaks into this
    // one; failed is left alone, as it counts over the whole run.
    r->existed = existed;
    r->judged = false;
    r->reason = nullptr;
    r->decoded = 0;
    r->ended_early = false;
    r->said = false;
    begin_line(&r->line, words_format(words::EXTRACT_HEAD, r->shown.c_str()));
}

void end_entry(tool_report* r) {
    if (r->said) return;
    // A verdict without an installed file means that the data were dropped; no verdict at all
    // gives "not extracted". Either way the entry counts as failed.
    say_outcome(*r, r->judged ? corruption(*r) + words::EXISTING_KEPT : std::string(words::NOT_EXTRACTED), true);
}

void say_entry(tool_report* r, const char* head_format, const std::string& shown, const std::string& outcome,
               bool failure) {
    // Apart from this count the report's state is untouched, so the call needs no begin_entry or
    // end_entry around it.
    if (failure) ++r->failed;
    if (!r->quiet) {
        say("%s%s\n", words_format(head_format, shown.c_str()).c_str(), outcome.c_str());
    } else if (failure) {
        fprintf(stderr, "ERROR: %s: %s\n", shown.c_str(), outcome.c_str());
        fflush(stderr);
    }
}
