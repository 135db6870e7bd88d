// zaf-pack test: every accepted entry decoded by the extraction program's own channels,
// decoder and stored copy into the null device, then checked as extraction checks it; one
// line per entry in the tool's words, with a percentage on a terminal while it is decoded.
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
#include "tool_words.h"

namespace {

struct entry_outcome {
    bool intact;
    std::string text;  // "OK", or what is wrong
};

entry_outcome check_entry(core_session& core, const dir_record& record, plat::handle null_output) {
    const uint8_t* e = record.data();
    std::string name = record_name(record);
    if (!plat::is_safe_file_name(name.c_str())) return {false, words::UNSAFE_NAME};
    uint8_t method = entry_method(e);
    if (method != METHOD_LZW && method != METHOD_STORED)
        return {false, words_format(words::UNKNOWN_METHOD, record[METHOD_OFFSET])};
    extraction_session& s = core.session;
    if (plat::seek(s.archive, entry_data_offset(e), plat::FROM_START) < 0) return {false, words::DATA_UNREACHABLE};

    start_channel(core.channel, s.archive, static_cast<uint32_t>(entry_packed_size(e)), null_output);
    entry_decoded decoded = decode_entry(s, method, entry_original_size(e), "");

    entry_verdict verdict = verify_entry(core.channel.io, e, decoded.expand_result);
    if (verdict.intact) return {true, words::TEST_OK};
    return {false, corruption_text(verdict.reason, decoded.ended_early, core.channel.io.out.total,
                                   entry_original_size(e))};
}

}  // namespace

int test_entries(const sfx_reader& sfx, const std::vector<dir_record>& records, bool failures_only) {
    tool_report report;
    // Only the failures: each line is said whole once the entry is judged.
    if (!failures_only) aim_line(&report.line, stdout, 1, false);
    core_session core;
    prepare_core(core, sfx, &report);
    install_tool_interrupt();
    plat::handle null_output = plat::open_null_output();
    if (null_output < 0) fatal(words::NO_NULL_DEVICE, STATUS_NO_NULL);

    int failed = 0;
    for (const dir_record& r : records) {
        std::string head = words_format(words::TEST_HEAD, printable(record_name(r)).c_str());
        begin_line(&report.line, head);
        entry_outcome outcome = check_entry(core, r, null_output);
        if (!outcome.intact) ++failed;
        std::string text = outcome.text + (record_chosen(sfx, r) ? "" : " (passed over by extraction: data offset 0)");
        if (!failures_only) {
            finish_line(&report.line, text);
        } else if (!outcome.intact) {
            say("%s%s\n", head.c_str(), text.c_str());
        }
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
