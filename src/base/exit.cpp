// Ending the run: fatal messages, clean-up of the temporary file, the interrupt handler.
#include <cstdarg>

#include "base/report.h"

FILE* out_stream = stdout;
FILE* err_stream = stderr;
FILE* progress_stream = stdout;
FILE* nul_stream = nullptr;

int16_t error_total = 0;
int16_t warning_total = 0;

volatile plat::handle cleanup_handle = 0;
char temp_path[13] = "";

void say(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    plat::write_formatted(stream, format, args);
    va_end(args);
    fflush(stream);
}

void fatal(const char* message, int status) {
    plat::write_text(err_stream, message);
    cleanup_exit(status);
}

void cleanup_exit(int status) {
    if (cleanup_handle != 0) {
        plat::close(cleanup_handle);
        plat::remove_file(temp_path);
    }
    plat::exit_process(status);
}

// Runs out of turn, from the signal handler: only async-signal-safe calls. The message
// streams are flushed after every message, so nothing is pending that would be lost.
void on_interrupt() {
    plat::handle h = cleanup_handle;
    if (h != 0) {
        plat::close_safe(h);
        plat::remove_file_safe(temp_path);
    }
    plat::exit_from_interrupt(STATUS_INTERRUPTED);
}

int exit_status_from(int16_t errors, int16_t warnings) {
    if (errors != 0) return errors > 79 ? 2 : errors;
    if (warnings != 0) return warnings > 79 ? 3 : warnings;
    return 0;
}
