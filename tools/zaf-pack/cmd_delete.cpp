// zaf-pack delete: the entries that the names and patterns choose (DOS names ignore case)
// taken out of an archive; every other entry is kept as it is stored.
#include <cstdio>

#include "commands.h"
#include "edit_source.h"
#include "edit_write.h"
#include "entry_select.h"
#include "tool_status.h"

int run_delete(const delete_options& opt) {
    edit_source src;
    int status;
    if (!open_for_edit(opt.archive, &src, &status)) return status;

    // Each pattern must choose an entry, as extract asks: a name mistyped deletes nothing.
    std::vector<bool> used(opt.select.size(), false);
    std::vector<edited_entry> plan;
    std::vector<std::string> deleted;
    for (const old_entry& e : src.entries) {
        bool chosen = false;
        for (size_t i = 0; i < opt.select.size(); ++i) {
            if (name_matches(opt.select[i], record_name(e.record))) used[i] = chosen = true;
        }
        if (chosen)
            deleted.push_back(record_name(e.record));
        else
            plan.push_back(edited_entry{&e, nullptr, ""});
    }
    bool all_used = true;
    for (size_t i = 0; i < opt.select.size(); ++i) {
        if (used[i]) continue;
        fprintf(stderr, "ERROR: %s: no entry matches \"%s\"\n", printable(opt.archive).c_str(),
                printable(opt.select[i]).c_str());
        all_used = false;
    }
    if (!all_used) return TOOL_USAGE;
    if (opt.verify && !verify_kept(src, plan)) return TOOL_DAMAGED;
    edit_settings settings;
    settings.summary = std::to_string(deleted.size()) + " deleted";
    settings.deleted = deleted;
    return write_edited(src, plan, settings);
}
