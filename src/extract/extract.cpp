// Entry extraction: the temporary file, the method, the verification, the overwrite question,
// and the file installed under its name with its time.
#include "extract/extract.h"

#include <algorithm>
#include <cstring>

#include "archive/directory.h"
#include "archive/stub_settings.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/shown_text.h"
#include "codec/lzw.h"
#include "extract/channels.h"
#include "extract/decode_entry.h"
#include "platform/platform.h"

namespace {

// What an entry can deliver from the bytes the archive holds for it, and so the most room
// worth setting aside: a stored entry copies at most what follows its data offset, and a
// compressed one expands at most what its stream can give.
uint64_t deliverable_size(const uint8_t* entry, int64_t archive_end) {
    int32_t original = entry_original_size(entry);
    if (original <= 0) return 0;
    int64_t present = std::max<int64_t>(0, archive_end - entry_data_offset(entry));
    uint64_t can_give = static_cast<uint64_t>(present);
    if (entry_method(entry) == METHOD_LZW)
        can_give = lzw_output_bound(std::min<uint64_t>(can_give, static_cast<uint32_t>(entry_packed_size(entry))));
    return std::min<uint64_t>(static_cast<uint64_t>(original), can_give);
}

// Creates the temporary file exclusively; when its name is taken, tries the next number of
// the same pattern. temp_path ends up naming the file created.
bool create_temp_file(plat::handle* out) {
    uint16_t n = 0;
    for (int i = 1; i <= 7; ++i) n = static_cast<uint16_t>(n * 10 + (temp_path[i] - '0'));
    for (unsigned tries = 0; tries < 65536; ++tries) {
        plat::create_result r = plat::create_exclusive(temp_path, out);
        if (r == plat::CREATED) return true;
        if (r == plat::CREATE_FAILED) return false;
        n = static_cast<uint16_t>(n + 1);
        format_temp_name(n, temp_path);
    }
    return false;
}

// The entry's bytes into the open temporary file temp (registered for clean-up) and its
// verdict; true when the file is to be dropped rather than installed.
bool extract_into(extraction_session& s, const uint8_t* entry, const char* shown, plat::handle temp,
                  int64_t archive_end, bool target_existed) {
    const extraction_report& report = *s.report;
    if (plat::seek(s.archive, entry_data_offset(entry), plat::FROM_START) < 0) {
        report.skipped(s, SKIP_CANNOT_SEEK, shown);
        return true;
    }
    start_channel(*s.channel, s.archive, static_cast<uint32_t>(entry_packed_size(entry)), temp);
    plan_room(*s.channel, deliverable_size(entry, archive_end), entry_method(entry) == METHOD_LZW);
    report.start(s, shown);

    uint8_t method = entry_method(entry);
    if (method != METHOD_LZW && method != METHOD_STORED) {
        report.skipped(s, SKIP_UNKNOWN_METHOD, shown);
        return true;
    }
    entry_decoded decoded = decode_entry(s, method, entry_original_size(entry), shown);
    if (decoded.ended_early) report.ended_early(s);
    entry_verdict verdict = verify_entry(s.channel->io, entry, decoded.expand_result);
    report.verdict(s, shown, verdict.reason);
    if (verdict.intact || !target_existed) return false;
    if (s.settings.on_corrupted_existing != ASK_USER) return s.settings.on_corrupted_existing == KEEP_EXISTING;
    return !report.replace_existing(s);
}

}  // namespace

void extract_entry(extraction_session& s, int index, const char* dir_path, int64_t archive_end) {
    uint8_t entry[DIR_ENTRY_SIZE];
    plat::copy_from_far(entry, s.directory + index * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    char name[ENTRY_NAME_SIZE + 1];
    entry_name(entry, name);
    // The name as the messages show it: as stored, or escaped for the tool's terminal.
    char shown_buf[shown_text_room(ENTRY_NAME_SIZE)];
    const char* shown = name;
    if (s.settings.escape_names) {
        shown_text(name, ENTRY_NAME_SIZE, shown_buf, sizeof shown_buf, false);
        shown = shown_buf;
    }
    const extraction_report& report = *s.report;

    // A name with a directory part would reach outside the current directory.
    if (!plat::is_safe_file_name(name)) {
        report.skipped(s, SKIP_UNSAFE_NAME, shown);
        return;
    }
    // A directory too long to hold the name after it is left out, as current_directory
    // leaves out one too long for the system: the name is then relative to the current
    // directory.
    char target_path[plat::PATH_ROOM + ENTRY_NAME_SIZE];
    size_t dir_length = strlen(dir_path);
    if (dir_length >= plat::PATH_ROOM) dir_length = 0;
    memcpy(target_path, dir_path, dir_length);
    memcpy(target_path + dir_length, name, strlen(name) + 1);
    plat::name_facts target = plat::probe_name(target_path);

    // An interrupt between the create and the registration would leave the file behind.
    plat::handle temp;
    plat::hold_interrupts();
    bool created = create_temp_file(&temp);
    if (created) cleanup_handle = temp;
    plat::release_interrupts();
    if (!created) {
        report.skipped(s, SKIP_NO_TEMP_FILE, shown);
        return;
    }

    bool discard_temp = extract_into(s, entry, shown, temp, archive_end, target.exists);
    // Also after a reservation that failed, which may have set aside part of its room.
    plat::release_reserved_space(temp);

    if (discard_temp) {
        plat::close(temp);
        plat::remove_file(temp_path);
        cleanup_handle = 0;
        return;
    }
    // The time is set through the still-open handle, so that no link swapped in under the
    // name can redirect it; the rename keeps it.
    plat::set_file_time(temp, entry_mod_time(entry));
    // Once cleanup_handle is cleared an interrupt no longer deletes the temporary file, so the
    // rename must follow without one coming in between.
    plat::hold_interrupts();
    plat::close(temp);
    cleanup_handle = 0;
    // A directory, a pipe, a device or a socket under the name is never replaced: the data
    // stay in the temporary file, and the entry counts as not extracted.
    bool installed = target.replaceable && plat::replace_file(temp_path, target_path);
    plat::release_interrupts();
    if (!installed) {
        report.not_installed(s, shown, temp_path);
    } else if (report.installed != nullptr) {
        report.installed(s, shown);
    }
}

void extract_chosen(extraction_session& s) {
    char dir_path[plat::PATH_ROOM];
    plat::current_directory(dir_path);
    int64_t archive_end = plat::seek(s.archive, 0, plat::FROM_END);
    uint8_t record[DIR_ENTRY_SIZE];
    for (int i = 0; i < s.entry_count; ++i) {
        int32_t offset = entry_data_offset(plat::near_view(s.directory + i * DIR_ENTRY_SIZE, record, DIR_ENTRY_SIZE));
        if (offset > 0 || s.settings.extract_option == 'y') extract_entry(s, i, dir_path, archive_end);
    }
}
