// The exit statuses of zaf-pack, one meaning each (the README lists them for users).
#pragma once

enum : int {
    TOOL_OK = 0,
    TOOL_USAGE = 1,          // the command line could not be understood
    TOOL_DAMAGED = 2,        // list, test, extract: damage found (warnings, corrupted or skipped entries)
    TOOL_UNUSABLE = 3,       // list, test, extract: no archive could be read from the file
    TOOL_REFUSED = 4,        // create: an input, option or stub that a self-extracting file cannot hold
    TOOL_WRITE_FAILED = 5,   // create, extract: a file could not be read or written; nothing partial left
    TOOL_SKIPPED = 6,        // create, add: the file was written, with what of the folders it could not hold skipped
    TOOL_INTERRUPTED = 130,  // Ctrl-C, SIGTERM or SIGHUP; temporary files deleted
};
// extract also ends with the extraction program's own statuses 20 (out of memory) and 25 (out
// of disk space), with its messages, when its core meets them.
