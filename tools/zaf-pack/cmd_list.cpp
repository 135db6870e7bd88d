// zaf-pack list: the banner and one line per accepted directory record, without running
// the file. The directory warnings go to standard error in the extraction program's words.
#include <cstdio>

#include "archive_reader.h"
#include "commands.h"
#include "time_text.h"
#include "tool_status.h"

namespace {

std::string method_text(const dir_record& r) {
    uint8_t method = entry_method(r.data());
    if (method == METHOD_LZW) return "lzw";
    if (method == METHOD_STORED) return "stored";
    char text[24];
    snprintf(text, sizeof text, "unknown(0x%02X)", r[METHOD_OFFSET]);
    return text;
}

// The packed size as a percentage of the original size, rounded.
std::string ratio_text(int64_t original, int64_t packed) {
    if (original <= 0 || packed < 0) return "-";
    char text[24];
    snprintf(text, sizeof text, "%lld%%", static_cast<long long>((packed * 100 + original / 2) / original));
    return text;
}

}  // namespace

int run_list(const std::string& path) {
    sfx_reader sfx;
    if (!open_sfx_or_report(path, &sfx)) return TOOL_UNUSABLE;
    int warnings = print_reader_warnings(sfx);

    printf("Archive: %s\n", sfx.path.c_str());
    if (sfx.settings_found) {
        printf("Stored name: %s\n", printable(sfx.stored_name).c_str());
        printf("Banner:\n%s", printable(sfx.banner, true).c_str());
        if (!sfx.banner.empty() && sfx.banner.back() != '\n') printf("\n");
    }
    printf("\n%-12s  %10s  %10s  %-14s  %5s  %-19s  %s\n", "Name", "Original", "Packed", "Method", "Ratio",
           "Date and time (UTC)", "CRC");
    int64_t total_original = 0, total_packed = 0;
    for (const dir_record& r : sfx.records) {
        const uint8_t* e = r.data();
        int32_t original = entry_original_size(e);
        int32_t packed = entry_packed_size(e);
        total_original += original;
        total_packed += packed;
        printf("%-12s  %10ld  %10ld  %-14s  %5s  %-19s  %04X%s\n", printable(record_name(r)).c_str(),
               static_cast<long>(original), static_cast<long>(packed), method_text(r).c_str(),
               ratio_text(original, packed).c_str(), utc_time_text(entry_mod_time(e)).c_str(), entry_crc(e),
               record_chosen(sfx, r) ? "" : "  (passed over: data offset 0)");
    }
    printf("%d %s, %lld bytes, %lld packed\n", static_cast<int>(sfx.records.size()),
           sfx.records.size() == 1 ? "entry" : "entries", static_cast<long long>(total_original),
           static_cast<long long>(total_packed));
    return warnings > 0 ? TOOL_DAMAGED : TOOL_OK;
}
