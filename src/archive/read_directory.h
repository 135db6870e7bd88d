// Reading the directory records that follow the directory position, with the checks every
// reader of the format applies: a read that delivers nothing ends the directory, a short read
// leaves the rest of the record zero, and a record whose sizes or offset lie outside the file's
// data is left out. What the reading meets is handed to the caller, who reports it its own way
// (the stub prints and counts, the tool collects lines).
#pragma once

#include <cstdint>

#include "archive/records.h"
#include "platform/platform.h"

struct directory_visitor {
    void* context;
    // A record that passed its checks, in directory order.
    void (*accepted)(void* context, const uint8_t* record);
    // A record that failed them; record_number counts from 1, and the name field is ended.
    void (*rejected)(void* context, int record_number, const uint8_t* record);
    // The file ended after records_read of entry_count records.
    void (*cut_short)(void* context, int records_read, int32_t entry_count);
};

// Whether a directory record may be used, given where the directory begins.
bool directory_record_valid(const uint8_t* record, int64_t directory_pos);

// Reads the trailer's entry_count records from file, which is positioned at directory_pos,
// skipping the bytes by which trailer's entry_size exceeds a record. Returns the number of
// records accepted.
int read_directory_records(plat::handle file, int64_t directory_pos, const uint8_t trailer[ARCHIVE_TRAILER_SIZE],
                           const directory_visitor& visitor);
