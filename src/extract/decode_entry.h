// An entry's stored bytes through its method into the channel's output file.
#pragma once

#include <cstdint>

#include "codec/codec_io.h"
#include "extract/session.h"

// With the session's channel started for the entry (start_channel): expands a METHOD_LZW
// entry, which stops once the output has passed original_size, and writes its last bytes; or
// copies a METHOD_STORED one of original_size bytes. Afterwards the channel's out.total is the
// number of bytes written and its in.crc the CRC of the bytes read. Ends the run with status
// 20 when memory is short and, after the report's disk_full for the entry shown_name, with
// status 25 when the disk is full; otherwise returns expand_result EXPAND_OK, or
// EXPAND_OVERFLOW for a compressed entry whose strings ran too long, and whether a stored
// entry's archive ended before its bytes did (which the caller reports).
struct entry_decoded {
    int16_t expand_result;
    bool ended_early;
};
// The same without ending the run: whether memory was short, or a write failed (after which
// out.total counts the bytes written in whole pieces, as if each piece had been written as it
// came).
struct entry_written {
    int16_t expand_result;
    bool ended_early;
    bool write_failed;
    bool no_memory;
};
entry_written write_entry(entry_channel& c, uint8_t method, int32_t original_size);
entry_decoded decode_entry(extraction_session& s, uint8_t method, int32_t original_size, const char* shown_name);
// The same on the stub's session (for the tests of the stub's channels).
entry_decoded decode_entry(uint8_t method, int32_t original_size);

// The verdict on an entry decoded through io (the channel's, for decode_entry): intact when
// every bit of the bytes written matches the recorded size (a negative recorded size matches
// nothing), the CRC of the bytes read matches the record's, and the decoder ended normally.
// Otherwise reason is the text the corruption message gives: a CRC error first, then an
// overflow, then a size mismatch.
struct entry_verdict {
    bool intact;
    const char* reason;  // nullptr when intact
};
entry_verdict verify_entry(const codec_io& io, const uint8_t* entry, int16_t expand_result);
