// Opening the program's own file and loading its directory into directory_table.
#include <cstring>

#include "archive/directory.h"
#include "archive/stub_settings.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"

std::string self_path;
plat::handle archive_handle = -1;
uint8_t archive_trailer[ARCHIVE_TRAILER_SIZE];
int16_t dir_count = 0;

bool directory_record_valid(const uint8_t* record, int64_t directory_pos) {
    int64_t packed = entry_packed_size(record);
    int64_t offset = entry_data_offset(record);
    return packed >= 0 && packed <= directory_pos + 1 && offset >= 0 && offset <= directory_pos;
}

namespace {

void open_own_file(const char* start_path) {
    self_path = start_path ? start_path : "";
    archive_handle = plat::open_read(self_path.c_str());
    if (archive_handle >= 0) return;
    char name[STORED_NAME_SIZE];
    read_stored_name(name);
    self_path = name;
    archive_handle = plat::open_read(self_path.c_str());
    if (archive_handle >= 0) return;
    say(err_stream, msg::CANNOT_FIND_MYSELF, self_path.c_str());
    cleanup_exit(STATUS_CANT_FIND_MYSELF);
}

}  // namespace

void load_directory(const char* start_path) {
    open_own_file(start_path);

    int64_t directory_pos = locate_directory(archive_handle, archive_trailer);
    if (directory_pos == LOCATE_NOT_AN_ARCHIVE) {
        say(err_stream, msg::NOT_AN_ARCHIVE, self_path.c_str());
        cleanup_exit(STATUS_NOT_AN_ARCHIVE);
    }
    if (directory_pos == LOCATE_NEGATIVE_DIRECTORY) {
        say(err_stream, msg::DIRECTORY_CORRUPTED, self_path.c_str());
        cleanup_exit(STATUS_DIRECTORY_CORRUPTED);
    }

    int32_t count = trailer_entry_count(archive_trailer);
    int entry_size = trailer_entry_size(archive_trailer);
    uint8_t record[DIR_ENTRY_SIZE];
    for (int16_t i = 0; i < count; ++i) {
        // A short read leaves the rest of the record zero rather than undefined.
        memset(record, 0, sizeof record);
        if (plat::read(archive_handle, record, DIR_ENTRY_SIZE) == 0) {
            say(out_stream, msg::SHORT_DIRECTORY, static_cast<int>(i), static_cast<int>(count));
            warning_total += WARN_SHORT_DIRECTORY;
            break;
        }
        if (entry_size > DIR_ENTRY_SIZE) plat::seek(archive_handle, entry_size - DIR_ENTRY_SIZE, plat::FROM_CURRENT);
        if (!directory_record_valid(record, directory_pos)) {
            record[ENTRY_NAME_SIZE] = '\0';
            say(out_stream, msg::ENTRY_CORRUPTED, i + 1, reinterpret_cast<const char*>(record));
            warning_total += WARN_BAD_ENTRY;
            continue;
        }
        memcpy(directory_table + dir_count * DIR_ENTRY_SIZE, record, DIR_ENTRY_SIZE);
        ++dir_count;
    }
    if (dir_count == 0 && count != 0) {
        say(err_stream, msg::TOO_CORRUPTED, self_path.c_str());
        cleanup_exit(STATUS_TOO_CORRUPTED);
    }
}
