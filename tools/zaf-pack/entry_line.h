// One entry's line of extract and test. Its head ("Extracting: NAME  ") is written when the
// entry begins, before anything is done for it, so that a reader of standard output that has
// gone away ends the run there; its outcome ends it, always with a line end. On a terminal,
// and only there, one percentage follows the head while the entry is decoded, drawn over
// itself with backspaces, first a quarter of a second after the entry began, then at most
// four times a second and only when it changed; it is wiped before the outcome. So the line
// is the same on a terminal and in a pipe or a file but for the percentages.
//
// A transient line (extract -O, whose lines go to standard error and are said only when
// asked) is the percentage's alone: nothing is written until a percentage is drawn, and it is
// wiped, never finished, when the entry ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

struct entry_line {
    FILE* stream = nullptr;       // where the line goes; nullptr: the entries have none
    plat::handle handle = 1;      // the stream's handle, for the line end an interrupt writes
    bool percentages = false;     // the stream is a terminal: a percentage is drawn
    bool transient = false;
    // The entry's.
    std::string head;
    bool open = false;            // the head is out and the outcome is not
    int shown = -1;               // the percentage drawn, -1 when none is
    int64_t began_at = 0, drawn_at = 0;
    int width = 0;                // a transient line: the columns drawn, 0 when wiped
};

// The line goes to stream (standard output, handle 1, or standard error, handle 2), with
// percentages only when that is a terminal.
void aim_line(entry_line* l, FILE* stream, plat::handle h, bool transient);

// The entry begins: its head is written (not for a transient line). A reader of standard
// output gone away ends the run here (tool_output.h).
void begin_line(entry_line* l, const std::string& head);

// The share of the entry's stored bytes consumed so far. Called from whichever thread writes
// the entry's bytes; a failed write of the percentage is left to the outcome's to meet.
void line_progress(entry_line* l, int percent);

// Ends the entry's line with its outcome and a line end (a transient line is wiped instead).
void finish_line(entry_line* l, const std::string& outcome);

// Wipes a transient line's percentage, so that the next text there begins at the left edge.
void wipe_line(entry_line* l);

// From the interrupt handler, before the run ends: ends an open line ("interrupted"), so that
// no line is left without its end. Async-signal-safe.
void end_line_for_interrupt();
