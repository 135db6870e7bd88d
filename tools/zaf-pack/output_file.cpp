// Checking OUT, and the temporary file that becomes it.
#include "output_file.h"

#include <cstdio>

#include "archive_reader.h"
#include "core_session.h"
#include "host_files.h"
#include "path_text.h"
#include "tool_status.h"

namespace {

// Makes the whole text printable in one place, so callers in this file join raw paths into it.
void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }

}  // namespace

bool output_path_allowed(const std::string& out) {
    switch (plat::kind_of_path(out.c_str())) {
        case plat::PATH_ABSENT:
        case plat::PATH_REGULAR:
            return true;
        case plat::PATH_DIRECTORY:
            say_error(out + ": is a directory");
            return false;
        case plat::PATH_LINK:
            say_error(out + ": is a symbolic link; give the path of the file itself");
            return false;
        case plat::PATH_OTHER:
            say_error(out + ": is not a regular file (a device, a pipe or a socket); it would be replaced");
            return false;
    }
    // Reached only for a value that none of the cases names, which is refused.
    return false;
}

bool output_is_no_input(const std::string& out, const std::vector<input_file>& inputs) {
    // Only an existing regular file can also be an input. Other kinds are output_path_allowed's to
    // judge, so they pass here.
    if (plat::kind_of_path(out.c_str()) != plat::PATH_REGULAR) return true;
    for (const input_file& in : inputs) {
        // The path is compared, not the entry name, because the rename endangers the file on disk
        // whatever it is stored as.
        if (plat::same_file(out.c_str(), in.path.c_str())) {
            say_error(out + ": is also a file to pack (" + in.path + "); it would be replaced");
            return false;
        }
    }
    return true;
}

bool begin_output(const std::string& out, output_file* file) {
    file->out = out;
    file->replaces = plat::kind_of_path(out.c_str()) == plat::PATH_REGULAR;
    install_tool_interrupt();
    // Made and handed to the interrupt handler in one step, so that no interrupt between the
    // two leaves it behind.
    std::string prefix = directory_of(out) + "/." + base_name(out) + ".zaf-pack-";
    plat::hold_interrupts();
    bool made = false;
    // For dir/A.EXE the names tried are dir/.A.EXE.zaf-pack-0 up to -999. A name already taken
    // moves on to the next number, while CREATE_FAILED stops at once. Staying in the output's
    // directory keeps the later rename within one directory.
    for (int n = 0; n < 1000 && !made; ++n) {
        file->temp = prefix + std::to_string(n);
        plat::create_result r = plat::create_exclusive(file->temp.c_str(), &file->handle);
        if (r == plat::CREATED) made = true;
        if (r == plat::CREATE_FAILED) break;
    }
    if (made) set_tool_temp_file(file->temp);
    // Fetched before the calls below can change the system's last error.
    std::string reason = made ? "" : last_system_error();
    plat::release_interrupts();
    if (!made) say_error(out + ": cannot create a file in " + directory_of(out) + " (" + reason + ")");
    return made;
}

// Closes before deleting, since Windows normally refuses to delete an open file. The handler
// forgets the name last, so an interrupt midway still knows what to delete.
void discard_output(output_file* file) {
    if (file->handle >= 0) plat::close(file->handle);
    file->handle = -1;
    plat::remove_file(file->temp.c_str());
    set_tool_temp_file("");
}

bool write_all(plat::handle h, const uint8_t* data, size_t size) {
    // A write may take fewer bytes than asked, and the loop carries on from there; 150000 bytes go
    // out as 65535, 65535 and 18930 when each is taken whole. Zero bytes written counts as
    // failure, and a size of 0 succeeds without a write.
    while (size > 0) {
        unsigned want = static_cast<unsigned>(size < 65535 ? size : 65535);
        unsigned put = plat::write(h, data, want);
        if (put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

// Call it straight after the failed write, while the system's last error is still that one.
std::string write_failure(const output_file& file) {
    return file.out + ": cannot write " + file.temp + " (" + last_system_error() + ")";
}

int abandon(output_file* file, progress_line* progress, const std::string& error, int status) {
    clear_progress(progress);
    say_error(error);
    discard_output(file);
    return status;
}

bool install_output(output_file* file, progress_line* progress, int64_t size, const std::string& mode_from) {
    // Closed first because Windows may not rename an open file. The handle is then set to -1 so
    // that discard_output, reached through abandon, does not close it twice.
    plat::close(file->handle);
    file->handle = -1;
    // Done before the rename, so the file appears under its final name with its permissions
    // already set.
    if (mode_from.empty())
        plat::make_executable(file->temp.c_str());
    else
        copy_permissions(mode_from, file->temp);
    plat::file_facts facts;
    if (!plat::replace_file(file->temp.c_str(), file->out.c_str()) || !plat::file_info(file->out.c_str(), &facts) ||
        facts.size != size) {
        abandon(file, progress, file->out + ": cannot be replaced", TOOL_WRITE_FAILED);
        return false;
    }
    // The temporary name no longer exists after the rename, so the interrupt handler must stop
    // pointing at it.
    set_tool_temp_file("");
    return true;
}
