// zaf-pack add: files added to an archive, each under its entry name as create gives it;
// one whose name an entry has already (DOS names ignore case) takes that entry's place, as
// zip does, or with --update only when the file is newer. Every other entry is kept as it is
// stored, and new ones follow the last.
#include <cstdio>

#include "archive/records.h"
#include "commands.h"
#include "dos_name.h"
#include "edit_source.h"
#include "edit_write.h"
#include "entry_data.h"
#include "output_file.h"
#include "tool_output.h"
#include "tool_status.h"

namespace {

// The archive's entries in their order, each replaced by the file of its name, then the
// files whose names no entry has. Entries of a name that one before them has (written so by
// another writer) go with it: extraction would have them overwrite the file added.
std::vector<edited_entry> plan_add(const edit_source& src, const std::vector<input_file>& inputs, bool update,
                                   size_t* replaced, size_t* kept_newer) {
    std::vector<edited_entry> plan;
    for (const old_entry& e : src.entries) plan.push_back(edited_entry{&e, nullptr, ""});
    for (const input_file& in : inputs) {
        bool placed = false;
        for (size_t i = 0; i < plan.size();) {
            edited_entry& slot = plan[i];
            std::string name = slot.kept != nullptr ? record_name(slot.kept->record) : "";
            if (slot.kept == nullptr || !same_dos_name(name, in.name)) {
                ++i;
                continue;
            }
            if (placed) {
                plan.erase(plan.begin() + static_cast<long>(i));
                continue;
            }
            placed = true;
            if (update && in.mod_time <= entry_mod_time(slot.kept->record.data())) {
                say("Keeping:    %-12s  the entry is not older than %s (--update)\n", printable(name).c_str(),
                    printable(in.path).c_str());
                ++*kept_newer;
            } else {
                slot = edited_entry{nullptr, &in, name};
                ++*replaced;
            }
            ++i;
        }
        if (!placed) plan.push_back(edited_entry{nullptr, &in, ""});
    }
    return plan;
}

}  // namespace

int run_add(const add_options& opt) {
    edit_source src;
    int status;
    if (!open_for_edit(opt.archive, &src, &status)) return status;
    std::vector<input_file> inputs;
    size_t skipped = 0;
    if (!gather_inputs(opt.items, opt.folders, &inputs, &skipped)) return TOOL_REFUSED;
    if (!output_is_no_input(opt.archive, inputs)) return TOOL_REFUSED;

    size_t replaced = 0, kept_newer = 0;
    std::vector<edited_entry> plan = plan_add(src, inputs, opt.update, &replaced, &kept_newer);
    size_t added = inputs.size() - replaced - kept_newer;
    std::string skips = skipped > 0 ? "; " + skipped_note(skipped) : "";
    if (added + replaced == 0) {
        std::string note = skipped > 0 ? " (" + skipped_note(skipped) + ")" : "";
        say("%s: unchanged, %zu %s%s\n", printable(opt.archive).c_str(), src.entries.size(),
            src.entries.size() == 1 ? "entry" : "entries", note.c_str());
        return skipped > 0 ? TOOL_SKIPPED : TOOL_OK;
    }
    if (opt.verify && !verify_kept(src, plan)) return TOOL_DAMAGED;
    edit_settings settings;
    settings.method = opt.method;
    settings.threads = opt.jobs > 0 ? opt.jobs : usable_cores();
    settings.level = opt.level;
    if (added > 0) settings.summary = std::to_string(added) + " added";
    if (replaced > 0) settings.summary += (added > 0 ? ", " : "") + std::to_string(replaced) + " replaced";
    settings.summary += skips;
    status = write_edited(src, plan, settings);
    return status == TOOL_OK && skipped > 0 ? TOOL_SKIPPED : status;
}
