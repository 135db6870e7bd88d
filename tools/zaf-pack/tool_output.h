// The tool's lines on standard output: each written and flushed at once, so that on one pipe
// with standard error they keep the order in which they are said. A reader that has gone
// away (the pipe closed: `zaf-pack list X.EXE | head -1`) ends the run quietly, as SIGPIPE
// ends a process, after the tool's temporary files are deleted; any other failure to write
// there loses only the lines.
#pragma once

#include <string>

// The conversions of the C library the tool is built with: mingw-w64's own, C99's, on Windows.
void say(const char* format, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// For writes to standard output that others made (the core's lines): ends the run when one
// of them failed because the reader has gone away.
void check_standard_output();

// Ends the run for a reader that has gone away: the temporary files deleted, then ended as
// SIGPIPE ends a process.
[[noreturn]] void end_for_gone_reader();
