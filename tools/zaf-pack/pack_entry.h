// One file written as an entry of the output being made, for create and add: its data
// through the entry data writer at the output's position, its directory record filled in,
// and its result line on standard output.
#pragma once

#include <cstdint>
#include <string>

#include "create_inputs.h"
#include "output_file.h"
#include "progress_line.h"
#include "sfx_writer.h"

struct entry_packing {
    output_file* file;
    progress_line* progress;
    std::string method;  // auto, lzw or stored
    unsigned threads;    // pieces compressed at once
    int level;           // of the compressor (lzw_compress.h)
    int64_t data_end;    // the position the entries' data may not pass: 2 GiB less the directory
};

// Writes in's data at *position and moves it on; fills e (a record pointing at the data).
// The result line ends with "from PATH" for a name made from the file's, and with "replaces
// NAME" when replaced is the name of an entry it takes the place of. Returns TOOL_OK, or
// after abandoning the output the status to end with.
int pack_entry(const entry_packing& p, const input_file& in, const std::string& replaced, int64_t* position,
               sfxw::entry* e);
