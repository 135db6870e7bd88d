// Standard output, and the end of a run whose reader has gone away.
#include "tool_output.h"

#include <cstdarg>
#include <cstdio>

#include "core_session.h"
#include "platform/platform.h"

namespace {

void say_formatted(FILE* stream, const char* format, va_list args) {
    int written = vfprintf(stream, format, args);
    // The flush comes first in the condition so that it runs even after a failed vfprintf; an
    // error on buffered text may show only here.
    bool failed = fflush(stream) != 0 || written < 0;
    if (failed && stream == stdout && plat::output_reader_gone(1)) end_for_gone_reader();
}

}  // namespace

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_formatted(stdout, format, args);
    va_end(args);
}

void say_to(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_formatted(stream, format, args);
    va_end(args);
}

void end_for_gone_reader() {
    // This has to come first, as the next call does not return.
    remove_temporary_files();
    plat::end_for_lost_reader();
}
