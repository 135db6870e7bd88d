// zaf-pack test: every accepted entry decoded by the extraction program's own channels,
// decoder and stored copy into the null device, then checked as extraction checks it.
#include <cstdio>

#include "archive/records.h"
#include "base/messages.h"
#include "base/report.h"
#include "codec/lzw.h"
#include "commands.h"
#include "core_session.h"
#include "extract/decode_entry.h"
#include "tool_output.h"
#include "tool_status.h"

namespace {

struct entry_outcome {
    bool intact;
    std::string text;  // "OK", or the reason as extraction gives it
};

entry_outcome check_entry(core_session& core, const dir_record& record, plat::handle null_output) {
    const uint8_t* e = record.data();
    std::string name = record_name(record);
    if (!plat::is_safe_file_name(name.c_str())) return {false, "Unsafe file name, skipped"};
    uint8_t method = entry_method(e);
    if (method != METHOD_LZW && method != METHOD_STORED) return {false, "UNKNOWN compression method, skipped"};
    extraction_session& s = core.session;
    if (plat::seek(s.archive, entry_data_offset(e), plat::FROM_START) < 0) return {false, "Unexpected EOF, skipped"};

    start_channel(core.channel, s.archive, static_cast<uint32_t>(entry_packed_size(e)), null_output);
    // An archive that ends early becomes part of the entry's line.
    entry_decoded decoded = decode_entry(s, method, entry_original_size(e), "");

    entry_verdict verdict = verify_entry(core.channel.io, e, decoded.expand_result);
    if (verdict.intact) return {true, "OK"};
    std::string reason = verdict.reason;
    if (decoded.ended_early) reason += ", the archive ended early";
    return {false, reason};
}

}  // namespace

int test_entries(const sfx_reader& sfx, const std::vector<dir_record>& records, bool failures_only) {
    core_session core;
    prepare_core(core, sfx, false);
    install_tool_interrupt();
    plat::handle null_output = plat::open_null_output();
    if (null_output < 0) fatal(msg::NULL_CHANNEL, STATUS_NO_NULL);

    int failed = 0;
    for (const dir_record& r : records) {
        entry_outcome outcome = check_entry(core, r, null_output);
        if (!outcome.intact) ++failed;
        if (outcome.intact && failures_only) continue;
        say("%-12s  %s%s\n", printable(record_name(r)).c_str(), outcome.text.c_str(),
            record_chosen(sfx, r) ? "" : " (passed over by extraction: data offset 0)");
    }
    plat::close(null_output);
    return failed;
}

int run_test(const std::string& path) {
    sfx_reader sfx;
    if (!open_sfx_or_report(path, &sfx)) return TOOL_UNUSABLE;
    int warnings = print_reader_warnings(sfx);
    int failed = test_entries(sfx, sfx.records, false);
    int total = static_cast<int>(sfx.records.size());
    say("%d of %d %s intact\n", total - failed, total, total == 1 ? "entry" : "entries");
    // Flushed first, so that on one pipe with standard error the count comes before the error.
    if (failed > 0)
        fprintf(stderr, "ERROR: %d of %d entries of %s failed the test\n", failed, total, printable(path).c_str());
    return failed > 0 || warnings > 0 ? TOOL_DAMAGED : TOOL_OK;
}
