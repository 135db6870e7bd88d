// An entry's bytes through the decoder or the stored copy, and the ends of the run they lead to.
#include "extract/decode_entry.h"

#include <algorithm>

#include "archive/records.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/lzw.h"
#include "codec/stored.h"
#include "extract/channels.h"

namespace {

[[noreturn]] void disk_full(void (*report_disk_full)(const char*), const char* shown_name) {
    if (report_disk_full == nullptr) end_run_disk_full();
    report_disk_full(shown_name);
    cleanup_exit(STATUS_DISK_FULL);
}

}  // namespace

entry_decoded decode_entry(uint8_t method, int32_t original_size, void (*report_disk_full)(const char*),
                           const char* shown_name) {
    if (method == METHOD_LZW) {
        // A damaged stream may expand far beyond the recorded size: decoding stops once the
        // output has passed it.
        channel.io.out.limit = static_cast<uint64_t>(std::max<int32_t>(original_size, 0));
        int16_t result = lzw_expand(channel.decoder, channel.io);
        channel.io.out.limit = UINT64_MAX;
        if (result == EXPAND_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
        if (result == EXPAND_WRITE_FAILED || !flush_output(channel.io)) disk_full(report_disk_full, shown_name);
        return {result, false};
    }
    int16_t copied = copy_stored(channel.decoder, channel.io, original_size);
    if (copied == STORED_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    if (copied == STORED_WRITE_FAILED) disk_full(report_disk_full, shown_name);
    return {EXPAND_OK, copied == STORED_ENDED_EARLY};
}

entry_verdict verify_entry(const codec_io& io, const uint8_t* entry, int16_t expand_result) {
    int32_t original_size = entry_original_size(entry);
    bool size_ok = original_size >= 0 && io.out.total == static_cast<uint64_t>(original_size);
    bool crc_ok = io.in.crc == entry_crc(entry);
    if (size_ok && crc_ok && expand_result == EXPAND_OK) return {true, nullptr};
    if (!crc_ok) return {false, msg::REASON_CRC};
    return {false, expand_result != EXPAND_OK ? msg::REASON_OVERFLOW : msg::REASON_SIZE};
}
