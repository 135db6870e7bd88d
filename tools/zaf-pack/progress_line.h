// The progress line of create and add on standard error: shown only on a terminal and for
// inputs large enough to take a while, and wiped before anything else is said there. It moves
// with the bytes read of each file as well as from file to file, and is drawn at most four
// times a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "progress_clock.h"

struct progress_line {
    bool shown = false;  // the line is wanted: standard error is a terminal and the input large
    int width = 0;       // the columns it takes now, 0 when it is wiped
    // What it says: the bytes of the input done of total, the file being read.
    int64_t total = 0, file_start = 0, file_size = 0, file_read = 0;
    size_t index = 0, count = 0;
    std::string name;
    int64_t drawn_at = -1;  // when it was last drawn, in milliseconds; -1: never
    int drawn_percent = -1;
};

// Whether inputs of this many bytes in all show progress on this run.
bool progress_wanted(int64_t total_input);

// File index of count, of file_size bytes, begins after done of total bytes: "Packing  NN%
// (I of N) NAME" in place of the line shown before, at once for the first file and otherwise
// when the line was last drawn a quarter of a second ago or more.
void show_progress(progress_line* p, int64_t done, int64_t total, size_t index, size_t count, const std::string& name,
                   int64_t file_size);

// bytes_read of the file being read: the percentage moves on (never back: a second reading
// of the file starts again from 0) and the line is drawn when it changed, at most four times a
// second. A file's part stops one byte short of its end until the next file begins, so that
// 100 % is never shown before the last result line.
void progress_read(progress_line* p, int64_t bytes_read);

// Wipes the line, so that the next line said on the terminal begins at its left edge.
void clear_progress(progress_line* p);

