// What every part of the program shares for reporting and ending the run: the message
// streams, the totals of error and warning codes, and the one way to end the run early.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

extern FILE* out_stream;
extern FILE* err_stream;
extern FILE* progress_stream;
extern FILE* nul_stream;

extern int16_t error_total;
extern int16_t warning_total;

// Codes added to the totals.
enum : int16_t {
    ERR_CANT_CREATE_TEMP = 41,
    ERR_CANT_SEEK = 42,
    ERR_CORRUPTED = 43,
    WARN_UNKNOWN_METHOD = 66,
    WARN_SHORT_DIRECTORY = 70,
    WARN_BAD_ENTRY = 71,
    WARN_UNEXPECTED_EOF = 72,
};

// Statuses that end the run.
enum : int {
    STATUS_INTERRUPTED = 1,
    STATUS_NO_MEMORY = 20,
    STATUS_NO_NULL = 23,
    STATUS_DISK_FULL = 25,
    STATUS_CANT_FIND_MYSELF = 40,
    STATUS_NOT_AN_ARCHIVE = 44,
    STATUS_DIRECTORY_CORRUPTED = 45,
    STATUS_TOO_CORRUPTED = 47,
};

// The open temporary file of the entry being extracted, 0 when there is none.
extern volatile plat::handle cleanup_handle;
// Its name: "$", seven digits, ".ZAF".
extern char temp_path[13];

// Writes a formatted message and flushes it at once, so that nothing is pending when the run
// is interrupted.
void say(FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

[[noreturn]] void fatal(const char* message, int status);
[[noreturn]] void cleanup_exit(int status);
// The one interrupt handler (install it with plat::install_interrupt): it closes and deletes
// the open temporary file, deletes the other file set below, and ends the run with the status
// set below, STATUS_INTERRUPTED unless told otherwise (the tool ends with 130).
void on_interrupt();
void set_interrupt_status(int status);
// A file of the caller's own that the handler deletes too: path must stay as it is while it is
// set (the caller keeps it, and sets nullptr before changing it); nullptr or empty: none.
void set_interrupt_other_file(const char* path);

// The exit status that the totals give at the end of a run.
int exit_status_from(int16_t errors, int16_t warnings);
