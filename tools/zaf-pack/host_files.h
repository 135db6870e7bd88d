// What the tool asks of the file system beyond the extraction program's platform layer: the
// names in a folder, a file's executable bits, and the system's words for the last failure.
// Built on the standard library's file system support, so that it needs no system header.
#pragma once

#include <string>
#include <vector>

// What a name in a folder is. A symbolic link counts as what it leads to when that is a
// regular file; any other link is one of its own kind, and is never followed into a folder.
enum folder_item_kind {
    ITEM_REGULAR,       // a regular file, or a link to one
    ITEM_FOLDER,        // a folder (not a link to one)
    ITEM_DANGLING_LINK, // a link to nothing
    ITEM_OTHER_LINK,    // a link to a folder, a device, a pipe or a socket
    ITEM_OTHER,         // a device, a pipe or a socket
};

struct folder_item {
    std::string path;  // the folder's path joined with the name
    folder_item_kind kind;
};

// The items of a folder (not its sub-folders' items), sorted by name. False with *reason set
// when the folder cannot be read.
bool list_folder(const std::string& folder, std::vector<folder_item>* items, std::string* reason);

// Makes the folder and every folder above it that is not there; false with *reason (the
// system's words) when one cannot be made or something else stands under its name.
bool make_folders(const std::string& path, std::string* reason);

// Whether any of the file's executable bits is set.
bool has_executable_bits(const std::string& path);

// Gives the file at to the permission bits of the file at from, as far as the system keeps
// them; false when they cannot be read or set.
bool copy_permissions(const std::string& from, const std::string& to);

// The system's text for the error of the last call that failed (errno).
std::string last_system_error();

// What the last call that failed met, when it was a write: a file size limit (EFBIG), a full
// disk (ENOSPC), or something else.
enum write_error { WRITE_FILE_TOO_LARGE, WRITE_NO_SPACE, WRITE_OTHER_ERROR };
write_error last_write_error();
