// Handing an opened self-extracting file to the extraction program's core: its message
// streams, working memory, directory table and input handle, and the tool's interrupt handler.
#pragma once

#include <string>

#include "archive_reader.h"

// Points the core at the file: stdout and stderr for messages, the progress display on
// standard error only when that is a terminal, the accepted records in directory_table, the
// I/O buffers taken. Ends the run with the core's status 20 when memory is short.
void prepare_core(const sfx_reader& sfx, bool show_progress);

// A temporary file of the tool's own (create's output in the making), deleted on an
// interrupt. Empty: none.
void set_tool_temp_file(const std::string& path);

// Installs the handler for Ctrl-C, SIGTERM and SIGHUP: it deletes the core's temporary file
// and the tool's, and ends the run with status 130.
void install_tool_interrupt();

// Deletes the core's temporary file and the tool's, as the interrupt handler does, for a run
// that ends otherwise.
void remove_temporary_files();
