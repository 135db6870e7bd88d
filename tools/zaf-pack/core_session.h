// Handing an opened self-extracting file to the extraction program's core: an extraction
// session of the tool's own (the accepted records, the file's handle and path, the channels
// with their buffers and the decoder's workspace, and the tool's report, which writes the
// lines), and the interrupt handler set up the tool's way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "base/memory.h"
#include "extract/session.h"
#include "tool_report.h"

struct fast_workspace;

struct core_session {
    core_session();
    ~core_session();
    core_session(const core_session&) = delete;
    core_session& operator=(const core_session&) = delete;

    reported_session reported;
    extraction_session& session = reported.session;
    entry_channel channel;
    FILE* null_stream = nullptr;  // the null device, for the streams that say nothing
    // What the session and the channel point into.
    std::vector<uint8_t> directory, in_buf, out_buf, arena_block, gather_block;
    std::string archive_shown;
    arena_state arena{};
    std::unique_ptr<fast_workspace> work;
};

// Points the session at the file: the accepted records, the buffers taken, and the tool's
// report with its state in report (which the caller owns and keeps for the session's life).
// Ends the run with the core's status 20 when memory is short, 23 without a null device.
void prepare_core(core_session& core, const sfx_reader& sfx, tool_report* report);

// The channel's output gathered into writes of 1 MiB, for the commands that write files.
void gather_core_output(core_session& core);

// A temporary file of the tool's own (create's output in the making), deleted on an
// interrupt. Empty: none.
void set_tool_temp_file(const std::string& path);

// Installs the core's interrupt handler for Ctrl-C, SIGTERM and SIGHUP the tool's way: it
// ends an entry's line left open, deletes the core's temporary file and the tool's, and ends
// the run with status 130.
void install_tool_interrupt();

// Deletes the core's temporary file and the tool's, as the interrupt handler does, for a run
// that ends otherwise.
void remove_temporary_files();
