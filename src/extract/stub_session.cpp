// The stub's session, for its one run: its channels over the arena, the one-thread workspace,
// and the session that its globals (the streams, the directory, the own file) are handed to.
#include "archive/directory.h"
#include "archive/stub_settings.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/codec_memory.h"
#include "codec/fast_loop.h"
#include "extract/decode_entry.h"
#include "extract/extract.h"
#include "extract/session.h"

namespace {

#if ZAF_DECODER_PLAIN_ONLY
// The plain decoder alone (the DOS stub): no workspace.
fast_workspace* const stub_work = nullptr;
#else
// The one-thread fast loop's workspace.
fast_workspace stub_work_block;
fast_workspace* const stub_work = &stub_work_block;
#endif

extraction_session stub_session;

#if ZAF_LARGE_WRITES
// Where the output is gathered into writes of 1 MiB; its pages are taken only as an entry's
// output reaches them.
uint8_t stub_gather_block[CHANNEL_GATHER_BYTES];
uint8_t* const stub_gather = stub_gather_block;
#else
uint8_t* const stub_gather = nullptr;
#endif

}  // namespace

namespace {

entry_channel make_stub_channel() {
    entry_channel c;
    c.decoder.work = stub_work;
    c.decoder.arena = &arena;
    c.session = &stub_session;
    return c;
}

}  // namespace

// Set up before main runs (code that runs before main must not count on it).
entry_channel channel = make_stub_channel();

extraction_session& stub_session_now() {
    extraction_session& s = stub_session;
    s.out = out_stream;
    s.err = err_stream;
    s.progress = progress_stream;
    s.quiet = err_stream == nul_stream;
    s.directory = directory_table;
    s.entry_count = dir_count;
    s.archive = archive_handle;
    s.archive_path = self_path;
    s.report = &stub_report;
    s.channel = &channel;
    connect_channel(channel);
    channel.session = &s;
    return s;
}

void take_arena_and_buffers() {
    take_arena();
    channel.io.in.buf = codec_take_arena(channel.decoder, io_buffer_size);
    if (channel.io.in.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.io.out.buf = codec_take_arena(channel.decoder, io_buffer_size);
    if (channel.io.out.buf == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    channel.io.in.size = io_buffer_size;
    channel.io.out.size = io_buffer_size;
    set_gather_buffer(channel, stub_gather);
}

void start_channels(uint32_t packed_size, plat::handle output) {
    stub_session_now();
    start_channel(channel, archive_handle, packed_size, output);
}

void plan_output_room(uint64_t deliverable, bool in_steps) { plan_room(channel, deliverable, in_steps); }

entry_decoded decode_entry(uint8_t method, int32_t original_size) {
    return decode_entry(stub_session_now(), method, original_size, "");
}

namespace {

void add_session_totals(extraction_session& s) {
    error_total = static_cast<int16_t>(error_total + s.errors);
    warning_total = static_cast<int16_t>(warning_total + s.warnings);
    s.errors = s.warnings = 0;
}

}  // namespace

void extract_all() {
    extraction_session& s = stub_session_now();
    s.settings = extract_settings{read_extract_option(), ASK_USER, false};
    extract_chosen(s);
    add_session_totals(s);
}

void extract_entry(int index, const char* dir_path, int64_t archive_end, const extract_settings& settings) {
    extraction_session& s = stub_session_now();
    s.settings = settings;
    extract_entry(s, index, dir_path, archive_end);
    add_session_totals(s);
}
