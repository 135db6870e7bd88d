// An entry's bytes through the decoder or the stored copy, and the ends of the run they lead to.
#include "extract/decode_entry.h"

#include <algorithm>

#include "archive/records.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/lzw.h"
#include "codec/stored.h"

namespace {

[[noreturn]] void disk_full(extraction_session& s, const char* shown_name) {
    // The drive number counts from 0: 0 is shown as A, 2 as C.
    s.report->disk_full(s, shown_name, static_cast<char>('A' + plat::drive_of(s.channel->output)));
    cleanup_exit(STATUS_DISK_FULL);
}

}  // namespace

entry_written write_entry(entry_channel& c, uint8_t method, int32_t original_size) {
    // Every method but METHOD_LZW is copied as stored, so a caller must turn away unknown ones
    // first, as extract_into does.
    if (method == METHOD_LZW) {
        // A damaged stream may expand far beyond the recorded size: decoding stops once the
        // output has passed it.
        c.io.out.limit = static_cast<uint64_t>(std::max<int32_t>(original_size, 0));
        int16_t result = lzw_expand(c.decoder, c.io);
        // The limit binds lzw_expand alone and is lifted before the flush; a negative
        // original_size had made it 0.
        c.io.out.limit = UINT64_MAX;
        if (result == EXPAND_NO_MEMORY) return {result, false, false, true};
        bool written = result != EXPAND_WRITE_FAILED && flush_output(c.io);
        // finish_output stands first so that it runs even after a failed write: it corrects
        // out.total and settles what the gather still holds.
        written = finish_output(c) && written;
        return {result, false, !written, false};
    }
    int16_t copied = copy_stored(c.decoder, c.io, original_size);
    if (copied == STORED_NO_MEMORY) return {EXPAND_OK, false, false, true};
    bool written = finish_output(c) && copied != STORED_WRITE_FAILED;
    // A stored entry that ends early still carries EXPAND_OK; verify_entry then judges it by its
    // CRC and size.
    return {EXPAND_OK, copied == STORED_ENDED_EARLY, !written, false};
}

entry_decoded decode_entry(extraction_session& s, uint8_t method, int32_t original_size, const char* shown_name) {
    entry_written w = write_entry(*s.channel, method, original_size);
    if (w.no_memory) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    if (w.write_failed) disk_full(s, shown_name);
    return {w.expand_result, w.ended_early};
}

entry_verdict verify_entry(const codec_io& io, const uint8_t* entry, int16_t expand_result) {
    int32_t original_size = entry_original_size(entry);
    // The sign is tested before the cast counts, since -1 would become 18446744073709551615.
    bool size_ok = original_size >= 0 && io.out.total == static_cast<uint64_t>(original_size);
    bool crc_ok = io.in.crc == entry_crc(entry);
    if (size_ok && crc_ok && expand_result == EXPAND_OK) return {true, nullptr};
    // A wrong CRC is named first, so damaged input is reported as such even when it also led to an
    // overflow or a wrong size.
    if (!crc_ok) return {false, msg::REASON_CRC};
    return {false, expand_result != EXPAND_OK ? msg::REASON_OVERFLOW : msg::REASON_SIZE};
}
