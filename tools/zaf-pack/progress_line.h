// The progress line of create and add on standard error: shown only on a terminal and for
// inputs large enough to take a while, and wiped before anything else is said there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct progress_line {
    bool shown = false;  // the line is wanted: standard error is a terminal and the input large
    int width = 0;       // the columns it takes now, 0 when it is wiped
};

// Whether inputs of this many bytes in all show progress on this run.
bool progress_wanted(int64_t total_input);

// "Packing  NN%  (I of N) NAME", in place of the line shown before.
void show_progress(progress_line* p, int64_t done, int64_t total, size_t index, size_t count, const std::string& name);

// Wipes the line, so that the next line said on the terminal begins at its left edge.
void clear_progress(progress_line* p);
