// One entry's bytes decoded by the extraction program's decoder and stored copy into a file
// handle of the tool's (standard output), with the checks extraction makes. A write that
// fails ends the entry with the system's reason, never the run.
#pragma once

#include <string>

#include "archive_reader.h"
#include "core_session.h"
#include "entry_line.h"

struct stream_outcome {
    bool intact;         // the size and the CRC match the record, the stream decoded cleanly
    bool write_failed;   // the output took fewer bytes than given
    bool reader_gone;    // for that the output's reader has gone away (a pipe closed)
    std::string reason;  // why not intact, in the tool's words ("corrupted (...)"), or the system's
};

// Needs prepare_core first. The entry's name must be safe and its method known. The share of
// its stored bytes consumed goes to the line's percentage (line_progress).
stream_outcome stream_entry(core_session& core, const dir_record& record, plat::handle out, entry_line* line);
