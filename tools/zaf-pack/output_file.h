// The file a command writes: create's OUT, or the archive that add and delete change. What
// may stand under its name is checked before anything is written; the file is made as a
// temporary file beside it, which an interrupt deletes, and renamed over it only when
// complete, so that a failure at any point leaves what was there as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "create_inputs.h"
#include "platform/platform.h"
#include "progress_line.h"

struct output_file {
    std::string out;   // the name it is installed under
    std::string temp;  // where it is written until then
    plat::handle handle = -1;
    bool replaces = false;  // a file is under `out` when the temporary file is made
};

// OUT may be a new name or a regular file: a directory, a symbolic link, a device, a pipe or
// a socket there would be replaced by a file. False after a message naming it.
bool output_path_allowed(const std::string& out);

// OUT is none of the files to pack, which the rename would replace. False after a message.
bool output_is_no_input(const std::string& out, const std::vector<input_file>& inputs);

// Creates the temporary file beside out, exclusively, and has the interrupt handler delete
// it. False after a message.
bool begin_output(const std::string& out, output_file* file);

// Closes and deletes the temporary file.
void discard_output(output_file* file);

// Writes all the bytes, or returns false.
bool write_all(plat::handle h, const uint8_t* data, size_t size);

// The text of a failed write of the output, with the system's reason (a full disk, a file
// size limit) and the temporary file's path.
std::string write_failure(const output_file& file);

// The one way out of a command that has begun writing: the progress line wiped, the error
// said, the temporary file deleted, and the status returned for the caller to pass on.
int abandon(output_file* file, progress_line* progress, const std::string& error, int status);

// Closes the file, gives it its permissions (those of the file at mode_from, or when that is
// empty execute permission wherever read permission is given) and renames it over OUT, which
// must then hold size bytes. False after a message, with the temporary file deleted.
bool install_output(output_file* file, progress_line* progress, int64_t size, const std::string& mode_from);
