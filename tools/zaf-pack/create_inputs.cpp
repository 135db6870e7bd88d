// Turning create's command line into the list of files to store.
#include "create_inputs.h"

#include <cstdio>
#include <limits>

#include "archive/records.h"
#include "archive_reader.h"
#include "dos_name.h"
#include "entry_names.h"
#include "host_files.h"
#include "path_text.h"
#include "platform/platform.h"

namespace {

constexpr int64_t MAX_FILE_SIZE = int64_t{1} << 31;  // 2 GiB: sizes are signed 32-bit

// Each message is shown whole as every name is, for the paths and names in it come from the
// command line and from folders: no control byte of theirs reaches the terminal.
void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }
void say_warning(const std::string& text) { fprintf(stderr, "WARNING: %s\n", printable(text).c_str()); }

struct candidate {
    std::string path;
    std::string chosen;  // the --as name, empty if none
    plat::file_facts facts;
    bool in_folder;      // found in a folder given, not named on the command line
    bool from_tree;      // found with --flat in a folder's tree: mapped when its name is taken
};

// What a folder's walk skips, said once it is done: each link and each thing that is no
// file by name, the sub-folders of a folder given by their count and the first.
struct skipped_item {
    std::string path;  // the folder or the item
    std::string what;  // what is skipped there
    std::string why;   // why it cannot be stored; empty when what says it
};

struct skips {
    std::vector<skipped_item> items;
    size_t count = 0;
};

void skip_item(const folder_item& f, skips* s) {
    const char* what = f.kind == ITEM_DANGLING_LINK ? "a symbolic link to nothing"
                       : f.kind == ITEM_OTHER_LINK  ? "a symbolic link to no regular file (a folder, a device, a "
                                                      "pipe or a socket)"
                                                    : "not a regular file (a device, a pipe or a socket)";
    s->items.push_back({f.path, what, ""});
    ++s->count;
}

// "WARNING: PATH: WHAT, skipped; WHY", or with --strict "ERROR: PATH: WHAT; WHY; --strict
// skips nothing".
void say_skipped(const skipped_item& item, bool strict) {
    std::string why = item.why.empty() ? "" : "; " + item.why;
    if (strict)
        say_error(item.path + ": " + item.what + why + "; --strict skips nothing");
    else
        say_warning(item.path + ": " + item.what + ", skipped" + why);
}

// The files of one folder given on the command line, in the order of their names; with
// rules.flat the files of its whole tree, each folder's names in order and a sub-folder's
// files where its name falls, walked without recursion so that no depth can exhaust the
// stack. False with *reason when a folder cannot be read.
bool walk_folder(const std::string& top, const folder_rules& rules, std::vector<candidate>* files, skips* s,
                 std::string* reason) {
    struct level {
        std::vector<folder_item> items;
        size_t next = 0;
    };
    std::vector<level> stack(1);
    std::string failed;
    if (!list_folder(top, &stack[0].items, reason)) return false;
    std::vector<std::string> sub_folders;
    while (!stack.empty()) {
        level& at = stack.back();
        if (at.next == at.items.size()) {
            stack.pop_back();
            continue;
        }
        folder_item f = at.items[at.next++];
        plat::file_facts facts;
        if (f.kind == ITEM_REGULAR && plat::file_info(f.path.c_str(), &facts) && facts.regular) {
            files->push_back({f.path, "", facts, true, rules.flat});
        } else if (f.kind == ITEM_FOLDER && rules.flat) {
            level inside;
            std::string why;
            if (!list_folder(f.path, &inside.items, &why)) {
                *reason = why;
                failed = f.path;
                break;
            }
            stack.push_back(std::move(inside));
        } else if (f.kind == ITEM_FOLDER) {
            sub_folders.push_back(f.path);
        } else {
            skip_item(f, s);
        }
    }
    if (!failed.empty()) {
        *reason = failed + ": " + *reason;
        return false;
    }
    if (!sub_folders.empty()) {
        s->count += sub_folders.size();
        size_t more = sub_folders.size() - 1;
        s->items.push_back(
            {top,
             more == 0 ? "its sub-folder " + sub_folders[0]
                       : std::to_string(sub_folders.size()) + " sub-folders, " + sub_folders[0] + " and " +
                             std::to_string(more) + " more",
             "a self-extracting file holds files only, no folders (--flat stores the files of the whole tree)"});
    }
    return true;
}

// The files behind the items: a file as it is, a folder's regular files as walk_folder finds
// them.
bool expand_items(const std::vector<create_item>& items, const folder_rules& rules, std::vector<candidate>* files,
                  skips* s) {
    bool ok = true;
    for (const create_item& item : items) {
        plat::file_facts facts;
        if (!plat::file_info(item.path.c_str(), &facts)) {
            say_error(item.path + ": no such file");
            ok = false;
            continue;
        }
        if (facts.regular) {
            files->push_back({item.path, item.name, facts, false, false});
            continue;
        }
        if (!plat::is_directory(item.path.c_str())) {
            say_error(item.path + ": not a regular file");
            ok = false;
            continue;
        }
        if (!item.name.empty()) {
            say_error(item.path + ": --as " + item.name + " names a folder; --as stores one file under a name");
            ok = false;
            continue;
        }
        std::string reason;
        size_t before = files->size(), skips_before = s->items.size();
        if (!walk_folder(item.path, rules, files, s, &reason)) {
            say_error(item.path + ": the folder cannot be read (" + reason + ")");
            ok = false;
            continue;
        }
        for (size_t i = skips_before; i < s->items.size(); ++i) say_skipped(s->items[i], rules.strict);
        if (files->size() == before) {
            say_error(item.path + ": the folder holds no files to store" +
                      (s->items.size() > skips_before ? std::string(" (what it holds is said above)") : ""));
            ok = false;
        }
    }
    return ok;
}

bool same_file(const candidate& a, const candidate& b) {
    return a.facts.device == b.facts.device && a.facts.inode == b.facts.inode;
}

// The entry names: a --as name or a plain DOS file name as it is, checked for clashes; then
// every other name, device names of DOS and Windows among them, mapped to a DOS name that none
// of them has and no device has.
bool assign_names(const std::vector<candidate>& files, std::vector<input_file>* inputs) {
    bool ok = true;
    std::vector<std::string> taken;
    std::vector<const candidate*> owner;
    inputs->clear();
    for (const candidate& c : files) {
        std::string own = c.chosen.empty() ? base_name(c.path) : c.chosen;
        input_file in{c.path, own, false, c.facts.size, 0, c.facts};
        bool twice = false;
        for (size_t i = 0; i < inputs->size() && !twice; ++i) {
            const candidate& earlier = files[i];
            // Two names in folders for one file (links) are two entries; a file named on the
            // command line that is also given otherwise is given twice.
            twice = same_file(earlier, c) && earlier.chosen.empty() && c.chosen.empty() &&
                    !(earlier.in_folder && c.in_folder);
            if (twice)
                say_error(c.path + ": the same file is given twice (also as " + earlier.path +
                          "); give it once, or store a second copy under another name with --as NAME=FILE");
        }
        if (twice) {
            ok = false;
        } else if (!c.chosen.empty() && !is_file_name_everywhere(c.chosen)) {
            say_error("--as " + c.chosen + "=" + c.path + ": " + name_refusal(c.chosen));
            ok = false;
        } else if (is_file_name_everywhere(own)) {
            const candidate* holder = nullptr;
            for (size_t i = 0; i < taken.size() && holder == nullptr; ++i)
                if (same_dos_name(taken[i], own)) holder = owner[i];
            if (holder == nullptr) {
                taken.push_back(own);
                owner.push_back(&c);
            } else if (c.from_tree) {
                in.mapped = true;  // a tree's files keep their names as far as they can
            } else {
                say_error(c.path + ": its name \"" + own + "\" is already taken by " + holder->path +
                          " (DOS names ignore case); store one of them under another name with --as NAME=FILE");
                ok = false;
            }
        } else {
            in.mapped = true;
        }
        inputs->push_back(in);
    }
    for (input_file& in : *inputs) {
        if (!in.mapped) continue;
        std::string name = unique_dos_name(dos_form(base_name(in.path)), taken);
        if (name.empty()) {
            say_error(in.path + ": no DOS name is left for it; give it one with --as NAME=" + in.path);
            ok = false;
            continue;
        }
        in.name = name;
        taken.push_back(name);
    }
    return ok;
}

}  // namespace

bool gather_inputs(const std::vector<create_item>& items, const folder_rules& rules, std::vector<input_file>* inputs,
                   size_t* skipped) {
    std::vector<candidate> files;
    skips s;
    bool ok = expand_items(items, rules, &files, &s);
    *skipped = s.count;
    if (rules.strict && s.count > 0) ok = false;
    if (files.size() > static_cast<size_t>(MAX_ENTRIES)) {
        say_error("too many files: " + std::to_string(files.size()) + ", a self-extracting file holds at most " +
                  std::to_string(MAX_ENTRIES));
        return false;
    }
    ok = assign_names(files, inputs) && ok;
    for (size_t i = 0; i < files.size(); ++i) {
        const candidate& c = files[i];
        input_file& in = (*inputs)[i];
        if (c.facts.size >= MAX_FILE_SIZE) {
            say_error(c.path + ": " + std::to_string(c.facts.size) + " bytes; files of 2 GiB or more cannot be stored");
            ok = false;
        }
        if (c.facts.mod_time < std::numeric_limits<int32_t>::min() ||
            c.facts.mod_time > std::numeric_limits<int32_t>::max()) {
            say_error(c.path + ": its modification time lies outside the years 1901 to 2038 that an entry can hold");
            ok = false;
        } else {
            in.mod_time = static_cast<int32_t>(c.facts.mod_time);
        }
    }
    // Said only when the files are taken, once for each entry.
    for (size_t i = 0; ok && i < files.size(); ++i) {
        if (has_executable_bits(files[i].path))
            say_warning(files[i].path + ": is executable; an entry keeps no permissions, so " +
                        (*inputs)[i].name +
                        " will be extracted without its executable bit");
    }
    return ok;
}

std::string skipped_note(size_t skipped) { return std::to_string(skipped) + " skipped, each named above"; }
