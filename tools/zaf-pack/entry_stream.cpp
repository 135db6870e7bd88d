// Decoding an entry into a handle of the tool's through the core's decoder and stored copy,
// with the channel's buffers and input but a write of the tool's own, so that a failed write
// is the tool's to report.
#include "entry_stream.h"

#include <algorithm>

#include "archive/records.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/lzw.h"
#include "codec/stored.h"
#include "extract/decode_entry.h"
#include "host_files.h"
#include "tool_words.h"

namespace {

// The write's state.
struct handle_sink {
    plat::handle handle;
    entry_line* line;
    std::string reason;        // the system's, once a write failed
    bool reader_gone = false;  // for that the output's reader has gone away (a pipe closed)
};

void show_percent(void* owner, int percent) { line_progress(static_cast<handle_sink*>(owner)->line, percent); }

bool write_to_sink(void* owner, const uint8_t* a, uint16_t count_a, const uint8_t* b, uint16_t count_b) {
    handle_sink& sink = *static_cast<handle_sink*>(owner);
    for (const auto& part : {std::make_pair(a, count_a), std::make_pair(b, count_b)}) {
        unsigned done = 0;
        while (done < part.second) {
            unsigned put = plat::write(sink.handle, part.first + done, part.second - done);
            if (put == 0) {
                sink.reason = last_system_error();
                sink.reader_gone = plat::output_reader_gone(sink.handle);
                return false;
            }
            done += put;
        }
    }
    return true;
}

}  // namespace

stream_outcome stream_entry(core_session& core, const dir_record& record, plat::handle out, entry_line* line) {
    const uint8_t* e = record.data();
    entry_channel& ch = core.channel;
    if (plat::seek(core.session.archive, entry_data_offset(e), plat::FROM_START) < 0)
        return {false, false, false, "its data cannot be reached in the archive"};
    // The channel's buffers and read, this write, and the percentage on the line's stream.
    start_channel(ch, core.session.archive, static_cast<uint32_t>(entry_packed_size(e)), -1);
    codec_io io = ch.io;
    handle_sink sink{out, line, "", false};
    io.sink = codec_sink{&sink, write_to_sink, show_percent, {}};
    int32_t original_size = entry_original_size(e);
    int16_t expand_result = EXPAND_OK;
    bool write_failed = false;
    // An archive that ends early becomes part of the reason.
    bool ended_early = false;
    if (entry_method(e) == METHOD_LZW) {
        io.out.limit = static_cast<uint64_t>(std::max<int32_t>(original_size, 0));
        expand_result = lzw_expand(ch.decoder, io);
        if (expand_result == EXPAND_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
        write_failed = expand_result == EXPAND_WRITE_FAILED || !flush_output(io);
    } else {
        int16_t copied = copy_stored(ch.decoder, io, original_size);
        if (copied == STORED_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
        write_failed = copied == STORED_WRITE_FAILED;
        ended_early = copied == STORED_ENDED_EARLY;
    }
    if (write_failed) return {false, true, sink.reader_gone, sink.reason};
    entry_verdict verdict = verify_entry(io, e, expand_result);
    if (verdict.intact) return {true, false, false, ""};
    return {false, false, false, corruption_text(verdict.reason, ended_early, io.out.total, original_size)};
}
