// zaf-pack extract: the extraction program's own extraction (choice of entries, exclusive
// temporary files, unsafe names skipped, verification) run on a file without running it,
// for every entry or those the command line names, with a line of the tool's own for each;
// or the entries' bytes to standard output.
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
#include "tool_report.h"
#include "tool_status.h"
#include "tool_words.h"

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
// error, and there, when it is a terminal, the percentage of the entry being written.
int extract_to_stdout(sfx_reader& sfx, const extract_options& opt, int warnings) {
    tool_report report;
    if (opt.level != QUIET) aim_line(&report.line, stderr, 2, true);
    core_session core;
    prepare_core(core, sfx, &report);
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
            fprintf(stderr, "ERROR: %s: %s\n", shown.c_str(),
                    words_format(words::UNKNOWN_METHOD, r[METHOD_OFFSET]).c_str());
            ++failed;
            continue;
        }
        fflush(stdout);
        begin_line(&report.line, words_format(words::EXTRACT_HEAD, shown.c_str()));
        stream_outcome o = stream_entry(core, r, 1, &report.line);
        wipe_line(&report.line);
        if (o.reader_gone) end_for_gone_reader();
        if (o.write_failed) {
            fprintf(stderr, "ERROR: %s: standard output cannot take its bytes (%s), giving up\n", shown.c_str(),
                    o.reason.c_str());
            return TOOL_WRITE_FAILED;
        }
        if (!o.intact) {
            fprintf(stderr, "ERROR: %s: %s%s\n", shown.c_str(), o.reason.c_str(), words::TO_STANDARD_OUTPUT);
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

// What the tool does with a record of the directory.
enum plan_kind { PLAN_EXTRACT, PLAN_PASS_OVER, PLAN_KEEP, PLAN_HELD_BY_DIRECTORY, PLAN_HELD_BY_OTHER };

struct planned_entry {
    const dir_record* record;
    plan_kind what;
    bool existed;  // a file is there under its name
};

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
    // What becomes of each record, in directory order. A directory, a pipe, a device or a
    // socket under an entry's name is never replaced, and the data would be left in the
    // temporary file: such entries are refused here, by name. With --keep, so is any file
    // there. An unsafe name is the core's to refuse.
    std::vector<planned_entry> plan;
    std::vector<dir_record> usable;
    for (const dir_record& r : sfx.records) {
        std::string name = record_name(r);
        planned_entry p{&r, PLAN_EXTRACT, false};
        if (!record_chosen(sfx, r)) {
            p.what = PLAN_PASS_OVER;
        } else if (plat::is_safe_file_name(name.c_str())) {
            plat::name_facts held = plat::probe_name(name.c_str());
            p.existed = held.exists;
            if (!held.replaceable) {
                p.what = held.directory ? PLAN_HELD_BY_DIRECTORY : PLAN_HELD_BY_OTHER;
            } else if (opt.keep && held.exists) {
                p.what = PLAN_KEEP;
            }
        }
        if (p.what == PLAN_EXTRACT) usable.push_back(r);
        plan.push_back(p);
    }
    sfx_reader to_extract = sfx;
    to_extract.records = usable;

    tool_report report;
    report.quiet = opt.level == QUIET;
    report.folder = where;
    if (!report.quiet) aim_line(&report.line, stdout, 1, false);
    core_session core;
    prepare_core(core, to_extract, &report);
    gather_core_output(core);
    extraction_session& s = core.session;
    make_temp_name();
    install_tool_interrupt();
    // A folder that takes no new file would fail every entry in the same way: each is named
    // with the system's reason instead, and nothing is tried.
    std::string reason;
    if (!usable.empty() && !can_create_here(&reason)) {
        for (const dir_record& r : usable)
            fprintf(stderr, "ERROR: %s: %s\n", printable(record_name(r)).c_str(),
                    words_format(words::NO_FILE_HERE, where.c_str(), reason.c_str()).c_str());
        fprintf(stderr, "ERROR: %s: no entry was extracted\n", shown_sfx.c_str());
        return TOOL_WRITE_FAILED;
    }
    if (opt.level == VERBOSE) {
        say("Extracting %d %s into %s\n", s.entry_count, s.entry_count == 1 ? "entry" : "entries", where.c_str());
    }
    // Without a settings block the choice of the entries at data offset 0 is not known: they
    // are passed over, which writes the fewest files.
    s.settings = extract_settings{sfx.settings_found ? sfx.extract_option : uint8_t{0},
                                  opt.force ? REPLACE_EXISTING : KEEP_EXISTING, true};
    char dir_path[plat::PATH_ROOM];
    plat::current_directory(dir_path);
    int64_t archive_end = plat::seek(s.archive, 0, plat::FROM_END);
    int extracted = 0, kept = 0, passed_over = 0, next = 0;
    for (const planned_entry& p : plan) {
        std::string shown = printable(record_name(*p.record));
        switch (p.what) {
            case PLAN_PASS_OVER:
                if (opt.level == VERBOSE) say("Passing over: %s (data offset 0)\n", shown.c_str());
                ++passed_over;
                break;
            case PLAN_KEEP:
                say_entry(&report, words::KEEP_HEAD, shown, words::KEEPING, false);
                ++kept;
                break;
            case PLAN_HELD_BY_DIRECTORY:
                say_entry(&report, words::SKIP_HEAD, shown, words::HELD_BY_DIRECTORY, true);
                break;
            case PLAN_HELD_BY_OTHER:
                say_entry(&report, words::SKIP_HEAD, shown, words::HELD_BY_OTHER, true);
                break;
            case PLAN_EXTRACT: {
                int failed_before = report.failed;
                begin_entry(&report, usable[static_cast<size_t>(next)], p.existed);
                extract_entry(s, next++, dir_path, archive_end);
                end_entry(&report);
                if (report.failed == failed_before) ++extracted;
                break;
            }
        }
    }
    if (opt.level == VERBOSE) {
        say("%d extracted, %d kept, %d failed or skipped, %d passed over\n", extracted, kept, report.failed,
            passed_over);
    }
    if (report.failed > 0 || warnings > 0) {
        fprintf(stderr, "ERROR: %s: not every entry was extracted intact\n", shown_sfx.c_str());
        return TOOL_DAMAGED;
    }
    return TOOL_OK;
}
