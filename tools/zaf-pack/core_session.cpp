// The tool's extraction session, and the interrupt handler set up for the tool.
#include "core_session.h"

#include <cstring>

#include "archive/records.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/fast_loop.h"
#include "codec/lzw.h"
#include "tool_status.h"
#include "tool_words.h"

core_session::core_session() : work(new fast_workspace) {}

core_session::~core_session() {
    if (null_stream != nullptr) fclose(null_stream);
}

void prepare_core(core_session& core, const sfx_reader& sfx, tool_report* report) {
    core.null_stream = plat::open_null_stream();
    if (core.null_stream == nullptr) fatal(words::NO_NULL_DEVICE, STATUS_NO_NULL);
    extraction_session& s = core.session;
    // The tool's report writes the lines itself; the streams are the null device's for
    // anything else.
    s.out = s.err = s.progress = core.null_stream;
    s.quiet = false;

    core.directory.clear();
    for (const dir_record& r : sfx.records) core.directory.insert(core.directory.end(), r.data(), r.data() + DIR_ENTRY_SIZE);
    s.directory = core.directory.data();
    s.entry_count = static_cast<int>(sfx.records.size());
    s.archive = sfx.handle;
    // The file is open already: the core names it only in its messages, shown as every name is.
    core.archive_shown = printable(sfx.path);
    s.archive_path = core.archive_shown.c_str();
    s.report = &tool_extraction_report;
    core.reported.report = report;

    // The buffers as large as the stub's largest, the decoder's two arena tables in an arena
    // of their own.
    core.in_buf.assign(63 * 1024, 0);
    core.out_buf.assign(63 * 1024, 0);
    core.arena_block.assign(2 * TABLE_SIZE, 0);
    core.arena = arena_state{core.arena_block.data(), static_cast<uint32_t>(core.arena_block.size()), 0};
    entry_channel& c = core.channel;
    c.io.in.buf = core.in_buf.data();
    c.io.in.size = static_cast<uint16_t>(core.in_buf.size());
    c.io.out.buf = core.out_buf.data();
    c.io.out.size = static_cast<uint16_t>(core.out_buf.size());
    c.decoder.work = core.work.get();
    c.decoder.arena = &core.arena;
    attach_channel(s, c);
}

void gather_core_output(core_session& core) {
    core.gather_block.assign(CHANNEL_GATHER_BYTES, 0);
    set_gather_buffer(core.channel, core.gather_block.empty() ? nullptr : core.gather_block.data());
}

namespace {

// The name the interrupt handler deletes: kept here while it is set.
char tool_temp_path[4096] = "";

}  // namespace

void set_tool_temp_file(const std::string& path) {
    set_interrupt_other_file(nullptr);
    if (path.empty() || path.size() >= sizeof tool_temp_path) return;
    memcpy(tool_temp_path, path.c_str(), path.size() + 1);
    set_interrupt_other_file(tool_temp_path);
}

namespace {

void on_tool_interrupt() {
    end_line_for_interrupt();
    on_interrupt();
}

}  // namespace

void install_tool_interrupt() {
    set_interrupt_status(TOOL_INTERRUPTED);
    plat::install_interrupt(on_tool_interrupt);
}

void remove_temporary_files() {
    // Held, so that an interrupt meanwhile finds the files gone or still there, never half.
    plat::hold_interrupts();
    plat::handle h = cleanup_handle;
    if (h != 0) {
        plat::close_safe(h);
        plat::remove_file_safe(temp_path);
    }
    cleanup_handle = 0;
    if (tool_temp_path[0] != '\0') plat::remove_file_safe(tool_temp_path);
    set_interrupt_other_file(nullptr);
    tool_temp_path[0] = '\0';
    plat::release_interrupts();
}
