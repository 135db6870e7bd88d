// Folder listings and permission bits through std::filesystem; errno's text.
#include "host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "path_text.h"

namespace fs = std::filesystem;

bool list_folder(const std::string& folder, std::vector<folder_item>* items, std::string* reason) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    std::vector<std::string> names;
    // A failed open or increment sets ec and ends the loop, so a folder read only in part is
    // reported as a failure, with *items left as the caller had it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
    if (ec) {
        *reason = ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    items->clear();
    for (const std::string& name : names) {
        // The kind starts as ITEM_OTHER and stays so when the item's own status cannot be read;
        // that does not fail the listing.
        folder_item item{path_in(folder, name), ITEM_OTHER};
        fs::path p(item.path);
        // symlink_status looks at the link itself, where status would follow it and make a link to
        // a folder look like ITEM_FOLDER.
        fs::file_status own = fs::symlink_status(p, ec);
        if (!ec && fs::is_symlink(own)) {
            fs::file_status target = fs::status(p, ec);
            // A target that cannot be examined, as in a loop of links, counts as dangling too.
            item.kind = ec || !fs::exists(target) ? ITEM_DANGLING_LINK
                        : fs::is_regular_file(target) ? ITEM_REGULAR
                                                      : ITEM_OTHER_LINK;
        } else if (!ec && fs::is_regular_file(own)) {
            item.kind = ITEM_REGULAR;
        } else if (!ec && fs::is_directory(own)) {
            item.kind = ITEM_FOLDER;
        }
        ec.clear();
        items->push_back(item);
    }
    return true;
}

bool make_folders(const std::string& path, std::string* reason) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // create_directories returns false for a folder that already exists, so its result is ignored
    // and the path itself is checked.
    if (!ec && fs::is_directory(fs::path(path), ec)) return true;
    *reason = ec ? ec.message() : std::string("Not a directory");
    return false;
}

bool has_executable_bits(const std::string& path) {
    std::error_code ec;
    fs::perms p = fs::status(fs::path(path), ec).permissions();
    // After an error the permissions are perms::unknown, whose value includes the executable bits,
    // so ec must be tested before the mask.
    if (ec) return false;
    return (p & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

bool copy_permissions(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::perms p = fs::status(fs::path(from), ec).permissions();
    if (ec) return false;
    fs::permissions(fs::path(to), p, fs::perm_options::replace, ec);
    return !ec;
}

// Call it right after the failure, since any library call between may change errno.
std::string last_system_error() { return strerror(errno); }

write_error last_write_error() {
    std::error_code e(errno, std::generic_category());
    if (e == std::errc::file_too_large) return WRITE_FILE_TOO_LARGE;
    if (e == std::errc::no_space_on_device) return WRITE_NO_SPACE;
    return WRITE_OTHER_ERROR;
}
