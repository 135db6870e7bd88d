// zaf-pack list: the banner and one line per accepted directory record, without running
// the file, for people or (--porcelain) for scripts. The directory warnings go to standard
// error in the extraction program's words.
#include <cstdio>

#include "archive_reader.h"
#include "commands.h"
#include "platform/platform.h"
#include "stub_system.h"
#include "time_text.h"
#include "tool_status.h"

namespace {

// "lzw", "stored", or for any other method its byte in hex, in the form given.
std::string method_text(const dir_record& r, const char* unknown_format) {
    uint8_t method = entry_method(r.data());
    if (method == METHOD_LZW) return "lzw";
    if (method == METHOD_STORED) return "stored";
    char text[24];
    snprintf(text, sizeof text, unknown_format, r[METHOD_OFFSET]);
    return text;
}

// A name for a line of fields: every byte outside printable ASCII, and the backslash, as
// \xNN, so that a script can turn it back into the stored bytes.
std::string field_text(const std::string& raw) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : raw) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

// One line per record, tab-separated, nothing else on standard output: the name (as field_text
// gives it, so that it holds no tab), the original and packed sizes, the method, the time
// in seconds since 1970-01-01 UTC, the CRC-16 in four hex digits and whether extraction takes
// the entry. The fields and their order are fixed; new ones would only be added at the end.
void print_porcelain(const sfx_reader& sfx) {
    for (const dir_record& r : sfx.records) {
        const uint8_t* e = r.data();
        printf("%s\t%ld\t%ld\t%s\t%ld\t%04X\t%s\n", field_text(record_name(r)).c_str(),
               static_cast<long>(entry_original_size(e)), static_cast<long>(entry_packed_size(e)),
               method_text(r, "unknown-0x%02X").c_str(), static_cast<long>(entry_mod_time(e)), entry_crc(e),
               record_chosen(sfx, r) ? "yes" : "no");
    }
}

// The packed size as a percentage of the original size, rounded.
std::string ratio_text(int64_t original, int64_t packed) {
    if (original <= 0 || packed < 0) return "-";
    char text[24];
    snprintf(text, sizeof text, "%lld%%", static_cast<long long>((packed * 100 + original / 2) / original));
    return text;
}

// The system the file's stub was built for, from its first bytes.
stub_system stub_system_of_file(const std::string& path) {
    uint8_t head[4096];
    plat::handle h = plat::open_read(path.c_str());
    if (h < 0) return stub_system::UNKNOWN;
    unsigned got = plat::read(h, head, sizeof head);
    plat::close(h);
    return system_of_stub(head, got);
}

}  // namespace

int run_list(const std::string& path, list_format format) {
    sfx_reader sfx;
    if (!open_sfx_or_report(path, &sfx)) return TOOL_UNUSABLE;
    int warnings = print_reader_warnings(sfx);
    if (format == LIST_PORCELAIN) {
        print_porcelain(sfx);
        return warnings > 0 ? TOOL_DAMAGED : TOOL_OK;
    }

    printf("Archive: %s\n", printable(sfx.path).c_str());
    printf("Stub for: %s\n", stub_system_text(stub_system_of_file(path)).c_str());
    if (sfx.settings_found) {
        printf("Stored name: %s\n", printable(sfx.stored_name).c_str());
        printf("Banner:\n%s", printable(sfx.banner, true).c_str());
        if (!sfx.banner.empty() && sfx.banner.back() != '\n') printf("\n");
    }
    // The ratio is the packed size as a percentage of the original, which its heading says.
    printf("\n%-12s  %10s  %10s  %-14s  %7s  %-19s  %s\n", "Name", "Original", "Packed", "Method", "Packed%",
           "Date and time (UTC)", "CRC");
    int64_t total_original = 0, total_packed = 0;
    for (const dir_record& r : sfx.records) {
        const uint8_t* e = r.data();
        int32_t original = entry_original_size(e);
        int32_t packed = entry_packed_size(e);
        total_original += original;
        total_packed += packed;
        printf("%-12s  %10ld  %10ld  %-14s  %7s  %-19s  %04X%s\n", printable(record_name(r)).c_str(),
               static_cast<long>(original), static_cast<long>(packed), method_text(r, "unknown(0x%02X)").c_str(),
               ratio_text(original, packed).c_str(), utc_time_text(entry_mod_time(e)).c_str(), entry_crc(e),
               record_chosen(sfx, r) ? "" : "  (passed over: data offset 0)");
    }
    printf("%d %s, %lld bytes, %lld packed\n", static_cast<int>(sfx.records.size()),
           sfx.records.size() == 1 ? "entry" : "entries", static_cast<long long>(total_original),
           static_cast<long long>(total_packed));
    return warnings > 0 ? TOOL_DAMAGED : TOOL_OK;
}
