// zaf-pack extract: the extraction program's own extraction (choice of entries, exclusive
// temporary files, unsafe names skipped, verification) run on a file without running it,
// for every entry or those the command line names; or the entries' bytes to standard output.
#include <cstdio>
#include <vector>

#include "archive/records.h"
#include "base/memory.h"
#include "base/report.h"
#include "commands.h"
#include "core_session.h"
#include "entry_select.h"
#include "entry_stream.h"
#include "extract/extract.h"
#include "host_files.h"
#include "tool_output.h"
#include "tool_status.h"

namespace {

// Keeps the records that one of the patterns names. False, after a message for each, when a
// pattern names no entry: then nothing is extracted.
bool select_records(const std::vector<std::string>& patterns, sfx_reader* sfx) {
    if (patterns.empty()) return true;
    std::vector<bool> used(patterns.size(), false);
    std::vector<dir_record> chosen;
    for (const dir_record& r : sfx->records) {
        bool wanted = false;
        for (size_t i = 0; i < patterns.size(); ++i) {
            if (name_matches(patterns[i], record_name(r))) {
                used[i] = true;
                wanted = true;
            }
        }
        if (wanted) chosen.push_back(r);
    }
    bool ok = true;
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (used[i]) continue;
        fprintf(stderr, "ERROR: %s: no entry matches \"%s\"\n", printable(sfx->path).c_str(),
                printable(patterns[i]).c_str());
        ok = false;
    }
    sfx->records = chosen;
    return ok;
}

// The entries' bytes, one after the other, to standard output; every message to standard
// error.
int extract_to_stdout(sfx_reader& sfx, const extract_options& opt, int warnings) {
    core_session core;
    prepare_core(core, sfx, false);
    core.session.out = stderr;
    install_tool_interrupt();
    int failed = 0;
    for (const dir_record& r : sfx.records) {
        std::string shown = printable(record_name(r));
        if (!record_chosen(sfx, r)) {
            if (opt.level == VERBOSE) fprintf(stderr, "Passing over: %s (data offset 0)\n", shown.c_str());
            continue;
        }
        uint8_t method = entry_method(r.data());
        if (method != METHOD_LZW && method != METHOD_STORED) {
            fprintf(stderr, "ERROR: %s: UNKNOWN compression method ... Skipping\n", shown.c_str());
            ++failed;
            continue;
        }
        fflush(stdout);
        stream_outcome o = stream_entry(core, r, 1);
        if (o.reader_gone) end_for_gone_reader();
        if (o.write_failed) {
            fprintf(stderr, "ERROR: %s: standard output cannot take its bytes (%s), giving up\n", shown.c_str(),
                    o.reason.c_str());
            return TOOL_WRITE_FAILED;
        }
        if (!o.intact) {
            fprintf(stderr, "ERROR: File %s corrupted, %s; its bytes went to standard output as they were decoded\n",
                    shown.c_str(), o.reason.c_str());
            ++failed;
        } else if (opt.level == VERBOSE) {
            fprintf(stderr, "%s: %ld bytes to standard output, verified\n", shown.c_str(),
                    static_cast<long>(entry_original_size(r.data())));
        }
    }
    if (failed > 0 || warnings > 0) {
        fprintf(stderr, "ERROR: %s: not every entry was written intact\n", printable(opt.sfx).c_str());
        return TOOL_DAMAGED;
    }
    return TOOL_OK;
}

// Whether a file can be made in the current directory, tried with the name the first
// temporary file will have; false with the system's reason when it cannot.
// The trial file is deleted before an interrupt can be handled.
bool can_create_here(std::string* reason) {
    plat::handle h;
    plat::hold_interrupts();
    plat::create_result r = plat::create_exclusive(temp_path, &h);
    if (r == plat::CREATE_FAILED) *reason = last_system_error();
    if (r == plat::CREATED) {
        plat::close(h);
        plat::remove_file(temp_path);
    }
    plat::release_interrupts();
    return r != plat::CREATE_FAILED;
}

}  // namespace

namespace {

// The tool's report: the program's own, but for the disk-full message, which names the file
// being written in the folder the entries go to (a write that stores fewer bytes than asked
// sets no error code, so no system text is added). Shown as every name is.
struct tool_report_state {
    std::string target_folder;
    extraction_report report;
};
tool_report_state g_report;

void report_disk_full(extraction_session&, const char* shown_name, char) {
    fputc('\n', stdout);
    fflush(stdout);
    fprintf(stderr, "ERROR: %s/%s: out of disk space, giving up\n", g_report.target_folder.c_str(), shown_name);
}

}  // namespace

int run_extract(const extract_options& opt) {
    // Opened on the null device at start, standard output would take the bytes and lose them.
    if (opt.to_stdout && opt.output_closed) {
        fprintf(stderr, "ERROR: standard output is closed; -O would write the entries' bytes nowhere\n");
        return TOOL_WRITE_FAILED;
    }
    sfx_reader sfx;
    if (!open_sfx_or_report(opt.sfx, &sfx)) return TOOL_UNUSABLE;
    std::string shown_sfx = printable(opt.sfx);
    int warnings = print_reader_warnings(sfx);
    if (!select_records(opt.select, &sfx)) return TOOL_USAGE;
    if (opt.to_stdout) return extract_to_stdout(sfx, opt, warnings);
    // A folder that is not there is made, with the folders above it, as unzip -d does.
    if (!opt.directory.empty() && !plat::is_directory(opt.directory.c_str())) {
        std::string reason;
        if (!make_folders(opt.directory, &reason)) {
            fprintf(stderr, "ERROR: %s: the folder cannot be made (%s)\n", printable(opt.directory).c_str(),
                    reason.c_str());
            return TOOL_WRITE_FAILED;
        }
        if (opt.level == VERBOSE) {
            say("Made the folder %s\n", printable(opt.directory).c_str());
        }
    }

    // The file is open already, so a relative path to it no longer matters.
    if (!opt.directory.empty() && !plat::change_directory(opt.directory.c_str())) {
        fprintf(stderr, "ERROR: %s: cannot change into it\n", printable(opt.directory).c_str());
        return TOOL_WRITE_FAILED;
    }
    std::string where = opt.directory.empty() ? std::string(".") : printable(opt.directory);
    // A directory, a pipe, a device or a socket under an entry's name is never replaced, and
    // the data would be left in the temporary file: such entries are refused here, by name.
    // With --keep, so is any file there. Each line on standard output is flushed at once, so
    // that on one pipe with standard error it comes before the lines said after it.
    int conflicts = 0, kept = 0, passed_over = 0;
    std::vector<dir_record> usable;
    for (const dir_record& r : sfx.records) {
        std::string name = record_name(r);
        if (!record_chosen(sfx, r)) {
            if (opt.level == VERBOSE) {
                say("Passing over: %s (data offset 0)\n", printable(name).c_str());
            }
            ++passed_over;
            continue;
        }
        if (!plat::is_safe_file_name(name.c_str())) {
            // The extraction reports it on standard output, which quiet mode silences.
            if (opt.level == QUIET) {
                fprintf(stderr, "ERROR: Unsafe file name %s ... Skipping\n", printable(name).c_str());
                ++conflicts;
                continue;
            }
        } else {
            plat::name_facts held = plat::probe_name(name.c_str());
            if (!held.replaceable) {
                fprintf(stderr, "ERROR: %s is %s ... Skipping\n", printable(name).c_str(),
                        held.directory ? "a directory" : "not a regular file (a pipe, a device or a socket)");
                ++conflicts;
                continue;
            }
            if (opt.keep && held.exists) {
                if (opt.level != QUIET) {
                    say("Keeping:    %-12s  a file of this name is there and is not replaced (--keep)\n",
                        printable(name).c_str());
                }
                ++kept;
                continue;
            }
        }
        usable.push_back(r);
    }
    sfx.records = usable;

    core_session core;
    prepare_core(core, sfx, opt.level != QUIET);
    gather_core_output(core);
    extraction_session& s = core.session;
    if (opt.level == QUIET) s.out = core.null_stream;
    make_temp_name();
    install_tool_interrupt();
    // A folder that takes no new file would fail every entry in the same way: each is named
    // with the system's reason instead, and nothing is tried.
    std::string reason;
    if (!usable.empty() && !can_create_here(&reason)) {
        for (const dir_record& r : usable)
            fprintf(stderr, "ERROR: %s: cannot create a file in %s (%s) ... Skipping\n",
                    printable(record_name(r)).c_str(), where.c_str(), reason.c_str());
        fprintf(stderr, "ERROR: %s: no entry was extracted\n", shown_sfx.c_str());
        return TOOL_WRITE_FAILED;
    }
    if (opt.level == VERBOSE) {
        say("Extracting %d %s into %s\n", s.entry_count, s.entry_count == 1 ? "entry" : "entries", where.c_str());
    }
    // Without a settings block the choice of the entries at data offset 0 is not known: they
    // are passed over, which writes the fewest files. An entry whose data could not be
    // installed is reported by the extraction itself and counted among its errors.
    s.settings = extract_settings{sfx.settings_found ? sfx.extract_option : uint8_t{0},
                                  opt.force ? REPLACE_EXISTING : KEEP_EXISTING, true};
    g_report.target_folder = where;
    g_report.report = stub_report;
    g_report.report.disk_full = report_disk_full;
    s.report = &g_report.report;
    char dir_path[plat::PATH_ROOM];
    plat::current_directory(dir_path);
    int64_t archive_end = plat::seek(s.archive, 0, plat::FROM_END);
    int failed = 0;
    for (int i = 0; i < s.entry_count; ++i) {
        int16_t errors_before = s.errors, warnings_before = s.warnings;
        extract_entry(s, i, dir_path, archive_end);
        // The extraction's lines are the core's: a reader gone is known after the entry.
        check_standard_output();
        if (s.errors != errors_before || s.warnings != warnings_before) ++failed;
    }
    if (opt.level == VERBOSE) {
        say("%d extracted, %d kept, %d failed or skipped, %d passed over\n", s.entry_count - failed, kept,
            failed + conflicts, passed_over);
    }
    if (s.errors != 0 || s.warnings != 0 || warnings > 0 || conflicts > 0) {
        fprintf(stderr, "ERROR: %s: not every entry was extracted intact\n", shown_sfx.c_str());
        return TOOL_DAMAGED;
    }
    return TOOL_OK;
}
