// The tool's lines on standard output: each written and flushed at once, so that on one pipe
// with standard error they keep the order in which they are said. A reader that has gone
// away (the pipe closed: `zaf-pack list X.EXE | head -1`) ends the run quietly, as SIGPIPE
// ends a process, after the tool's temporary files are deleted; any other failure to write
// there loses only the lines.
#pragma once

#include <cstdio>
#include <string>

// Checked as C99's conversions, which the tool's C library gives on every system (mingw-w64
// too, whose plain printf check would be Microsoft's).
void say(const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

// say on a stream of the caller's choice: standard output as say writes it, standard error
// with its failures ignored.
void say_to(FILE* stream, const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

// Ends the run for a reader that has gone away: the temporary files deleted, then ended as
// SIGPIPE ends a process.
[[noreturn]] void end_for_gone_reader();
