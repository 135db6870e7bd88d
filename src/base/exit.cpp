// Ending the run: fatal messages, clean-up of the temporary file, the interrupt handler.
#include <atomic>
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

namespace {

// What an interrupt ends the run with, and another file it deletes (the tool's output in the
// making). Written before the handler can run, read only by it.
volatile int interrupt_status = STATUS_INTERRUPTED;
const char* volatile interrupt_other_file = nullptr;

}  // namespace

void set_interrupt_status(int status) { interrupt_status = status; }

void set_interrupt_other_file(const char* path) {
    // What the caller wrote into the name is in memory before the handler can see it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    interrupt_other_file = path;
}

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
    const char* other = interrupt_other_file;
    if (other != nullptr && other[0] != '\0') plat::remove_file_safe(other);
    plat::exit_from_interrupt(interrupt_status);
}

int exit_status_from(int16_t errors, int16_t warnings) {
    if (errors != 0) return errors > 79 ? 2 : errors;
    if (warnings != 0) return warnings > 79 ? 3 : warnings;
    return 0;
}
