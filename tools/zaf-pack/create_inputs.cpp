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

// The bound itself is refused: 2147483647 bytes still fits a signed 32-bit size, 2147483648 does
// not.
constexpr int64_t MAX_FILE_SIZE = int64_t{1} << 31;  // 2 GiB: sizes are signed 32-bit

// Each message is shown whole as every name is, for the paths and names in it come from the
// command line and from folders: no control byte of theirs reaches the terminal.
void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }
void say_warning(const std::string& text) { fprintf(stderr, "WARNING: %s\n", printable(text).c_str()); }

// One file to store. gather_inputs walks these side by side with the input_file list, so both must
// keep the same order and length.
struct candidate {
    std::string path;
    std::string chosen;  // the --as name, empty if none
    plat::file_facts facts;
};

// The files behind the items: a folder's regular files in the order of their names. A folder
// inside it cannot be stored, nor can anything but a regular file.
bool expand_items(const std::vector<create_item>& items, std::vector<candidate>* files) {
    bool ok = true;
    for (const create_item& item : items) {
        plat::file_facts facts;
        if (!plat::file_info(item.path.c_str(), &facts)) {
            say_error(item.path + ": no such file");
            ok = false;
            continue;
        }
        if (facts.regular) {
            files->push_back({item.path, item.name, facts});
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
        std::vector<folder_item> inside;
        std::string reason;
        if (!list_folder(item.path, &inside, &reason)) {
            say_error(item.path + ": the folder cannot be read (" + reason + ")");
            ok = false;
            continue;
        }
        size_t before = files->size();
        for (const folder_item& f : inside) {
            if (f.kind == ITEM_FOLDER) {
                say_error(f.path +
                          ": is a folder inside a folder; a self-extracting file holds files only, no folders");
                ok = false;
            } else if (f.kind == ITEM_OTHER || !plat::file_info(f.path.c_str(), &facts) || !facts.regular) {
                say_error(f.path + ": not a regular file");
                ok = false;
            } else {
                files->push_back({f.path, "", facts});
            }
        }
        if (ok && files->size() == before) {
            say_error(item.path + ": the folder holds no files to store");
            ok = false;
        }
    }
    return ok;
}

// Compares identity on disk, not spelling: "a.txt" and "./a.txt" match, and so do two hard links
// to one file.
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
            twice = same_file(earlier, c) && earlier.chosen.empty() && c.chosen.empty();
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
            for (size_t i = 0; i < taken.size(); ++i) {
                if (same_dos_name(taken[i], own)) {
                    say_error(c.path + ": its name \"" + own + "\" is already taken by " + owner[i]->path +
                              " (DOS names ignore case); store one of them under another name with --as NAME=FILE");
                    ok = false;
                    break;
                }
            }
            taken.push_back(own);
            owner.push_back(&c);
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

bool gather_inputs(const std::vector<create_item>& items, std::vector<input_file>* inputs) {
    std::vector<candidate> files;
    bool ok = expand_items(items, &files);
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
