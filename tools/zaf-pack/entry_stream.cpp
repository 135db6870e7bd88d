// Decoding an entry into a handle through a sink of the tool's own: the decoder's plain steps
// write through it, so that a failed write is the tool's to report.
#include "entry_stream.h"

#include <algorithm>

#include "archive/directory.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/crc16.h"
#include "codec/lzw.h"
#include "extract/channels.h"
#include "host_files.h"

namespace {

constexpr unsigned SINK_BUFFER = 32768;

// The sink's state: the decoder calls a plain function.
uint8_t sink_buffer[SINK_BUFFER];
unsigned sink_used = 0;
plat::handle sink_handle = -1;
bool sink_failed = false;
std::string sink_reason;

void sink_flush() {
    if (sink_used == 0 || sink_failed) {
        sink_used = 0;
        return;
    }
    unsigned done = 0;
    while (done < sink_used) {
        unsigned put = plat::write(sink_handle, sink_buffer + done, sink_used - done);
        if (put == 0) {
            sink_failed = true;
            sink_reason = last_system_error();
            // Nothing more can go out: the decoder stops at its next check.
            out_limit = 0;
            break;
        }
        done += put;
    }
    sink_used = 0;
}

void sink_byte(int value) {
    sink_buffer[sink_used++] = static_cast<uint8_t>(value);
    ++out_total;
    if (sink_used == SINK_BUFFER) sink_flush();
}

// The stored method: the bytes as they are, at most the recorded size of them.
bool copy_to_sink(int32_t count) {
    running_crc = 0;
    int64_t left = std::max<int32_t>(count, 0);
    while (left > 0 && !sink_failed) {
        unsigned want = static_cast<unsigned>(std::min<int64_t>(left, SINK_BUFFER));
        unsigned got = plat::read(archive_handle, sink_buffer, want);
        if (got == 0) return false;
        running_crc = crc16_block(running_crc, sink_buffer, got);
        in_total += got;
        out_total += got;
        sink_used = got;
        sink_flush();
        left -= got;
    }
    return true;
}

}  // namespace

stream_outcome stream_entry(const dir_record& record, plat::handle out) {
    const uint8_t* e = record.data();
    if (plat::seek(archive_handle, entry_data_offset(e), plat::FROM_START) < 0)
        return {false, false, "its data cannot be reached in the archive"};
    in_limit = static_cast<uint32_t>(entry_packed_size(e));
    in_total = 0;
    in_pos = 0;
    in_len = 0;
    out_total = 0;
    sink_handle = out;
    sink_used = 0;
    sink_failed = false;
    int32_t original_size = entry_original_size(e);
    int16_t expand_result = EXPAND_OK;
    bool ended_early = false;
    if (entry_method(e) == METHOD_LZW) {
        out_limit = static_cast<uint64_t>(std::max<int32_t>(original_size, 0));
        expand_result = lzw_expand(get_byte, sink_byte);
        if (expand_result == EXPAND_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
        sink_flush();
        out_limit = UINT64_MAX;
    } else {
        ended_early = !copy_to_sink(original_size);
    }
    if (sink_failed) return {false, true, sink_reason};
    bool size_ok = original_size >= 0 && out_total == static_cast<uint64_t>(original_size);
    bool crc_ok = running_crc == entry_crc(e);
    if (size_ok && crc_ok && expand_result == EXPAND_OK) return {true, false, ""};
    std::string reason = !crc_ok ? msg::REASON_CRC : expand_result != EXPAND_OK ? msg::REASON_OVERFLOW : msg::REASON_SIZE;
    if (ended_early) reason += ", the archive ended early";
    return {false, false, reason};
}
