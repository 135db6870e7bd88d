// zaf-pack extract: the extraction program's own extraction (choice of entries, exclusive
// temporary files, unsafe names skipped, verification) run on a file without running it.
#include <cstdio>
#include <vector>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "commands.h"
#include "core_session.h"
#include "extract/extract.h"
#include "tool_status.h"

int run_extract(const extract_options& opt) {
    sfx_reader sfx;
    if (!open_sfx_or_report(opt.sfx, &sfx)) return TOOL_UNUSABLE;
    if (!opt.directory.empty() && !plat::is_directory(opt.directory.c_str())) {
        fprintf(stderr, "ERROR: %s: no such directory\n", opt.directory.c_str());
        return TOOL_USAGE;
    }
    int warnings = print_reader_warnings(sfx);

    // The file is open already, so a relative path to it no longer matters.
    if (!opt.directory.empty() && !plat::change_directory(opt.directory.c_str())) {
        fprintf(stderr, "ERROR: %s: cannot change into it\n", opt.directory.c_str());
        return TOOL_WRITE_FAILED;
    }
    // A directory, a pipe, a device or a socket under an entry's name is never replaced, and
    // the data would be left in the temporary file: such entries are refused here, by name.
    int conflicts = 0;
    std::vector<dir_record> usable;
    for (const dir_record& r : sfx.records) {
        std::string name = record_name(r);
        if (plat::is_safe_file_name(name.c_str()) && record_chosen(sfx, r)) {
            plat::name_facts held = plat::probe_name(name.c_str());
            if (!held.replaceable) {
                fprintf(stderr, "ERROR: %s is %s ... Skipping\n", printable(name).c_str(),
                        held.directory ? "a directory" : "not a regular file (a pipe, a device or a socket)");
                ++conflicts;
                continue;
            }
        }
        usable.push_back(r);
    }
    sfx.records = usable;

    prepare_core(sfx, true);
    make_temp_name();
    install_tool_interrupt();
    // Without a settings block the choice of the entries at data offset 0 is not known: they
    // are passed over, which writes the fewest files. An entry whose data could not be
    // installed is reported by the extraction itself and counted among its errors.
    extract_chosen({sfx.settings_found ? sfx.extract_option : uint8_t{0},
                    opt.force ? REPLACE_EXISTING : KEEP_EXISTING, true});
    if (error_total != 0 || warning_total != 0 || warnings > 0 || conflicts > 0) {
        fprintf(stderr, "ERROR: %s: not every entry was extracted intact\n", opt.sfx.c_str());
        return TOOL_DAMAGED;
    }
    return TOOL_OK;
}
