// The program's own report of an extraction: its texts, exactly where they have always stood
// on the extraction line, and its codes in the session's totals.
#include "base/messages.h"
#include "base/report.h"
#include "extract/session.h"

namespace {

void start(extraction_session& s, const char* shown_name) { say(s.out, msg::EXTRACTING, shown_name); }

// In quiet mode the percentages go to the null device: nothing is formatted or written for
// them (a compressed entry of 32 MiB shows about 5000; their writes took a tenth of a whole
// run's time on the thread that writes the output).
void progress(extraction_session& s, int percent) {
    if (s.progress != nul_stream) say(s.progress, msg::PROGRESS, percent);
}

void skipped(extraction_session& s, entry_skip why, const char* shown_name) {
    switch (why) {
        case SKIP_UNSAFE_NAME:
            say(s.out, msg::UNSAFE_NAME, shown_name);
            s.errors = static_cast<int16_t>(s.errors + ERR_CORRUPTED);
            break;
        case SKIP_NO_TEMP_FILE:
            say(s.out, "%s", msg::CANT_CREATE_TEMP);
            s.errors = static_cast<int16_t>(s.errors + ERR_CANT_CREATE_TEMP);
            break;
        case SKIP_CANNOT_SEEK:
            say(s.out, msg::UNEXPECTED_EOF_SKIP, s.archive_path);
            s.errors = static_cast<int16_t>(s.errors + ERR_CANT_SEEK);
            break;
        case SKIP_UNKNOWN_METHOD:
            say(s.out, "%s", msg::UNKNOWN_METHOD);
            s.warnings = static_cast<int16_t>(s.warnings + WARN_UNKNOWN_METHOD);
            break;
    }
}

// The warning follows the extraction line's spaces, before the verdict closes it.
void ended_early(extraction_session& s) {
    say(s.out, "%s", msg::UNEXPECTED_EOF_WARN);
    s.warnings = static_cast<int16_t>(s.warnings + WARN_UNEXPECTED_EOF);
}

void verdict(extraction_session& s, const char* shown_name, const char* reason) {
    if (reason == nullptr) {
        say(s.out, "%s", msg::VERIFIED);
        return;
    }
    say(s.err, msg::FILE_CORRUPTED, shown_name, reason);
    s.errors = static_cast<int16_t>(s.errors + ERR_CORRUPTED);
}

// Asks whether a corrupted file may replace the existing one; the key is echoed. In quiet
// mode nothing is asked and the existing file stays.
bool replace_existing(extraction_session& s) {
    if (s.quiet) return false;
    plat::write_text(stderr, msg::OVERWRITE_QUESTION);
    int key = plat::read_key();
    char echo[3] = {0, 0, 0};
    int n = 0;
    if (key >= 0) echo[n++] = static_cast<char>(key);
    echo[n] = '\n';
    fwrite(echo, 1, static_cast<size_t>(n + 1), stderr);
    fflush(stderr);
    return key == 'y' || key == 'Y';
}

void not_installed(extraction_session& s, const char* shown_name, const char* temp_name) {
    say(s.err, msg::CANT_INSTALL, shown_name, temp_name);
    s.errors = static_cast<int16_t>(s.errors + ERR_CORRUPTED);
}

void disk_full(extraction_session& s, const char*, char drive_letter) { say(s.err, msg::DISK_FULL, drive_letter); }

}  // namespace

const extraction_report stub_report = {start,   progress,         skipped, ended_early,  verdict,
                                       replace_existing, nullptr, not_installed, disk_full};

void attach_channel(extraction_session& s, entry_channel& c) {
    s.channel = &c;
    c.session = &s;
    connect_channel(c);
}
