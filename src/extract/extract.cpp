// Entry extraction: the temporary file, the method, the verification, the overwrite question,
// and the file installed under its name with its time.
#include "extract/extract.h"

#include <cstring>

#include "archive/directory.h"
#include "archive/stub_settings.h"
#include "control/memory.h"
#include "control/messages.h"
#include "control/report.h"
#include "extract/channels.h"
#include "extract/crc16.h"
#include "extract/stored.h"
#include "lzw/lzw.h"
#include "platform/platform.h"

corrupted_policy on_corrupted_existing = ASK_USER;

namespace {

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

void extract_entry(int index, const std::string& dir_path) {
    uint8_t entry[DIR_ENTRY_SIZE];
    memcpy(entry, directory_table + index * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    char name[ENTRY_NAME_SIZE + 1];
    entry_name(entry, name);
    int16_t expand_result = EXPAND_OK;
    bool discard_temp = false;
    bool target_existed = false;

    // A name with a directory part would reach outside the current directory.
    if (!plat::is_safe_file_name(name)) {
        say(out_stream, msg::UNSAFE_NAME, name);
        error_total += ERR_CORRUPTED;
        return;
    }
    std::string target_path = dir_path + name;

    plat::handle existing = plat::open_read(target_path.c_str());
    if (existing >= 0) {
        plat::close(existing);
        target_existed = true;
    }

    // An interrupt between the create and the registration would leave the file behind.
    plat::handle temp;
    plat::hold_interrupts();
    bool created = create_temp_file(&temp);
    if (created) {
        out_handle = temp;
        cleanup_handle = temp;
    }
    plat::release_interrupts();
    if (!created) {
        say(out_stream, "%s", msg::CANT_CREATE_TEMP);
        error_total += ERR_CANT_CREATE_TEMP;
        return;
    }

    if (plat::seek(archive_handle, entry_data_offset(entry), plat::FROM_START) < 0) {
        say(out_stream, msg::UNEXPECTED_EOF_SKIP, self_path.c_str());
        error_total += ERR_CANT_SEEK;
        discard_temp = true;
    } else {
        plat::reserve_space(out_handle, static_cast<uint32_t>(entry_original_size(entry)));
        in_limit = static_cast<uint32_t>(entry_packed_size(entry));
        in_total = 0;
        out_total = 0;
        say(out_stream, msg::EXTRACTING, name);

        uint8_t method = entry_method(entry);
        bool extracted = true;
        if (method == METHOD_LZW) {
            expand_result = lzw_expand(get_byte, put_byte);
            if (expand_result == EXPAND_NO_MEMORY) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
            flush_output();
        } else if (method == METHOD_STORED) {
            copy_stored(archive_handle, out_handle, entry_original_size(entry));
        } else {
            say(out_stream, "%s", msg::UNKNOWN_METHOD);
            warning_total += WARN_UNKNOWN_METHOD;
            discard_temp = true;
            extracted = false;
        }

        if (extracted) {
            bool size_ok = out_total == static_cast<uint32_t>(entry_original_size(entry));
            bool crc_ok = running_crc == entry_crc(entry);
            if (size_ok && crc_ok && expand_result == EXPAND_OK) {
                say(out_stream, "%s", msg::VERIFIED);
            } else {
                const char* reason = !crc_ok ? msg::REASON_CRC
                                     : expand_result != EXPAND_OK ? msg::REASON_OVERFLOW
                                                                  : msg::REASON_SIZE;
                say(err_stream, msg::FILE_CORRUPTED, name, reason);
                error_total += ERR_CORRUPTED;
                if (target_existed) {
                    if (on_corrupted_existing != ASK_USER)
                        discard_temp = on_corrupted_existing == KEEP_EXISTING;
                    else if (err_stream == nul_stream)
                        discard_temp = true;
                    else
                        discard_temp = !confirm_overwrite();
                }
            }
        }
    }

    if (discard_temp) {
        plat::close(out_handle);
        plat::remove_file(temp_path);
        cleanup_handle = 0;
        return;
    }
    // The time is set through the still-open handle, so that no link swapped in under the
    // name can redirect it; the rename keeps it.
    plat::set_file_time(out_handle, entry_mod_time(entry));
    // Once cleanup_handle is cleared an interrupt no longer deletes the temporary file, so the
    // rename must follow without one coming in between.
    plat::hold_interrupts();
    plat::close(out_handle);
    cleanup_handle = 0;
    bool installed = plat::replace_file(temp_path, target_path.c_str());
    plat::release_interrupts();
    // The rename fails when something that cannot be replaced (a directory) has the name:
    // the data stay in the temporary file, and the entry counts as not extracted.
    if (!installed) {
        say(err_stream, msg::CANT_INSTALL, name, temp_path);
        error_total += ERR_CORRUPTED;
    }
}

void extract_all() { extract_chosen(read_extract_option()); }

void extract_chosen(uint8_t option) {
    std::string dir_path = plat::current_directory();
    for (int i = 0; i < dir_count; ++i) {
        int32_t offset = entry_data_offset(directory_table + i * DIR_ENTRY_SIZE);
        if (offset > 0 || option == 'y') extract_entry(i, dir_path);
    }
}
