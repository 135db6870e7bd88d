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

// Asks whether a corrupted file may replace the existing one; the key is echoed.
bool confirm_overwrite() {
    plat::write_text(stderr, msg::OVERWRITE_QUESTION);
    int key = plat::read_key();
    char echo[3] = {0, 0, 0};
    int n = 0;
    if (key >= 0) echo[n++] = static_cast<char>(key);
    echo[n] = '\n';
    fwrite(echo, 1, static_cast<size_t>(n + 1), stderr);
    fflush(stderr);
    return key == 'y' || key == 'Y';
}

}  // namespace

void extract_entry(int index, const char* dir_path, int64_t archive_end, const extract_settings& settings) {
    uint8_t entry[DIR_ENTRY_SIZE];
    memcpy(entry, directory_table + index * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    char name[ENTRY_NAME_SIZE + 1];
    entry_name(entry, name);
    // The name as the messages show it: as stored, or escaped for the tool's terminal.
    char shown_buf[shown_text_room(ENTRY_NAME_SIZE)];
    const char* shown = name;
    if (settings.escape_names) {
        shown_text(name, ENTRY_NAME_SIZE, shown_buf, sizeof shown_buf, false);
        shown = shown_buf;
    }
    int16_t expand_result = EXPAND_OK;
    bool discard_temp = false;

    // A name with a directory part would reach outside the current directory.
    if (!plat::is_safe_file_name(name)) {
        say(out_stream, msg::UNSAFE_NAME, shown);
        error_total += ERR_CORRUPTED;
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
    bool target_existed = target.exists;

    // An interrupt between the create and the registration would leave the file behind.
    plat::handle temp;
    plat::hold_interrupts();
    bool created = create_temp_file(&temp);
    if (created) cleanup_handle = temp;
    plat::release_interrupts();
    if (!created) {
        say(out_stream, "%s", msg::CANT_CREATE_TEMP);
        error_total += ERR_CANT_CREATE_TEMP;
        return;
    }

    if (plat::seek(archive_handle, entry_data_offset(entry), plat::FROM_START) < 0) {
        say(out_stream, msg::UNEXPECTED_EOF_SKIP, self_path);
        error_total += ERR_CANT_SEEK;
        discard_temp = true;
    } else {
        start_channels(static_cast<uint32_t>(entry_packed_size(entry)), temp);
        plan_output_room(deliverable_size(entry, archive_end), entry_method(entry) == METHOD_LZW);
        say(out_stream, msg::EXTRACTING, shown);

        int32_t original_size = entry_original_size(entry);
        uint8_t method = entry_method(entry);
        bool extracted = true;
        if (method == METHOD_LZW || method == METHOD_STORED) {
            entry_decoded decoded = decode_entry(method, original_size, settings.report_disk_full, shown);
            expand_result = decoded.expand_result;
            // The warning follows the extraction line's spaces, before the verdict closes it.
            if (decoded.ended_early) {
                say(out_stream, "%s", msg::UNEXPECTED_EOF_WARN);
                warning_total += WARN_UNEXPECTED_EOF;
            }
        } else {
            say(out_stream, "%s", msg::UNKNOWN_METHOD);
            warning_total += WARN_UNKNOWN_METHOD;
            discard_temp = true;
            extracted = false;
        }

        if (extracted) {
            entry_verdict verdict = verify_entry(channel.io, entry, expand_result);
            if (verdict.intact) {
                say(out_stream, "%s", msg::VERIFIED);
            } else {
                const char* reason = verdict.reason;
                say(err_stream, msg::FILE_CORRUPTED, shown, reason);
                error_total += ERR_CORRUPTED;
                if (target_existed) {
                    if (settings.on_corrupted_existing != ASK_USER)
                        discard_temp = settings.on_corrupted_existing == KEEP_EXISTING;
                    else if (err_stream == nul_stream)
                        discard_temp = true;
                    else
                        discard_temp = !confirm_overwrite();
                }
            }
        }
    }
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
        say(err_stream, msg::CANT_INSTALL, shown, temp_path);
        error_total += ERR_CORRUPTED;
    }
}

void extract_all() { extract_chosen({read_extract_option(), ASK_USER, false}); }

void extract_chosen(const extract_settings& settings) {
    char dir_path[plat::PATH_ROOM];
    plat::current_directory(dir_path);
    int64_t archive_end = plat::seek(archive_handle, 0, plat::FROM_END);
    for (int i = 0; i < dir_count; ++i) {
        int32_t offset = entry_data_offset(directory_table + i * DIR_ENTRY_SIZE);
        if (offset > 0 || settings.extract_option == 'y') extract_entry(i, dir_path, archive_end, settings);
    }
}
