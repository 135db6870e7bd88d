// One file's entry data written straight from the file into the output, a piece at a time,
// so that no file is ever held whole in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

// The file as it was examined before packing; it must still be so when it has been read.
struct entry_source {
    std::string path;
    plat::file_facts examined;  // its size, times and identity then
    // Called on the calling thread after each piece read, with the bytes of this reading so
    // far (a stored copy after a compression given up reads the file again); empty: none.
    std::function<void(int64_t bytes_read)> on_read = nullptr;
};

enum class stream_status {
    OK,
    READ_FAILED,   // the file could not be opened or read
    CHANGED,       // the file read, or the file under its path, is not as it was examined
    WRITE_FAILED,  // the output could not be written
    TOO_LARGE,     // the entry data would need more than the room given
};

struct streamed_entry {
    uint8_t method = 0;       // METHOD_LZW or METHOD_STORED
    int64_t packed_size = 0;  // bytes written at the start position
    uint16_t crc = 0;         // CRC-16 of those bytes
    std::string write_error;  // WRITE_FAILED: the system's reason
};

// Writes the entry data of in at position start of out, by method ("auto", "lzw" or
// "stored"), with threads pieces compressed at once at the given level (lzw_compress.h);
// room: the most bytes the entry may take.
// "auto" gives the compressed stream up as soon as it has as many bytes as the file, and
// writes a stored copy over it from a second reading of the file; that copy covers every byte
// the stream had written, so nothing of the stream is left beyond it.
// write_out_early: have the system begin writing each part out as soon as it is written (for
// a file that will be renamed over another one, plat::begin_write_out), while several threads
// compress (not for a stored copy).
stream_status write_entry_data(plat::handle out, int64_t start, int64_t room, const entry_source& in,
                               const std::string& method, unsigned threads, int level, streamed_entry* result,
                               bool write_out_early = false);

// For tests: called after every piece read from a file, with the bytes read so far, so that
// a test can change the file at a known point.
void set_piece_read_hook(void (*hook)(const std::string& path, int64_t done));

// The processors this process may run on (at least 1).
unsigned usable_cores();
