// The core's globals set up for the tool, and the tool's interrupt handler.
#include "core_session.h"

#include <cstring>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "extract/channels.h"
#include "tool_status.h"

namespace {

// Written before the handler can see it, read only by the handler.
char tool_temp_path[4096] = "";

void delete_temporary_files() {
    plat::handle h = cleanup_handle;
    if (h != 0) {
        plat::close_safe(h);
        plat::remove_file_safe(temp_path);
    }
    if (tool_temp_path[0] != '\0') plat::remove_file_safe(tool_temp_path);
}

void on_tool_interrupt() {
    delete_temporary_files();
    plat::exit_from_interrupt(TOOL_INTERRUPTED);
}

}  // namespace

void prepare_core(const sfx_reader& sfx, bool show_progress) {
    nul_stream = plat::open_null_stream();
    if (nul_stream == nullptr) fatal(msg::NULL_CHANNEL, STATUS_NO_NULL);
    out_stream = stdout;
    err_stream = stderr;
    progress_stream = show_progress && plat::stderr_is_terminal() ? stderr : nul_stream;

    take_directory_table();
    dir_count = 0;
    for (const dir_record& r : sfx.records) {
        memcpy(directory_table + dir_count * DIR_ENTRY_SIZE, r.data(), DIR_ENTRY_SIZE);
        ++dir_count;
    }
    archive_handle = sfx.handle;
    // The file is open already: the core names it only in its messages, shown as every name is.
    plat::copy_path(self_path, sizeof self_path, printable(sfx.path).c_str());
    take_arena_and_buffers();
}

void set_tool_temp_file(const std::string& path) {
    // The first byte goes in last, so that the handler never sees half a name.
    tool_temp_path[0] = '\0';
    if (path.empty() || path.size() >= sizeof tool_temp_path) return;
    memcpy(tool_temp_path + 1, path.c_str() + 1, path.size());
    tool_temp_path[0] = path[0];
}

void install_tool_interrupt() { plat::install_interrupt(on_tool_interrupt); }

void remove_temporary_files() {
    // Held, so that an interrupt meanwhile finds the files gone or still there, never half.
    plat::hold_interrupts();
    delete_temporary_files();
    cleanup_handle = 0;
    tool_temp_path[0] = '\0';
    plat::release_interrupts();
}
