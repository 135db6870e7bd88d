// Standard output, and the end of a run whose reader has gone away.
#include "tool_output.h"

#include <cstdarg>
#include <cstdio>

#include "core_session.h"
#include "platform/platform.h"

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = vfprintf(stdout, format, args);
    va_end(args);
    if ((fflush(stdout) != 0 || written < 0) && plat::output_reader_gone(1)) end_for_gone_reader();
}

void check_standard_output() {
    if (ferror(stdout) && plat::output_reader_gone(1)) end_for_gone_reader();
}

void end_for_gone_reader() {
    remove_temporary_files();
    plat::end_for_lost_reader();
}
