// Opening the program's own file and loading its directory into directory_table.
#include <cstring>

#include "archive/directory.h"
#include "archive/read_directory.h"
#include "archive/stub_settings.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"

char self_path[plat::PATH_ROOM] = "";
plat::handle archive_handle = -1;
uint8_t archive_trailer[ARCHIVE_TRAILER_SIZE];
int16_t dir_count = 0;

namespace {

// The stub's report of what the reading meets: accepted records go into directory_table,
// the rest is printed and counted.
void keep_record(void*, const uint8_t* record) {
    plat::copy_to_far(directory_table + dir_count * DIR_ENTRY_SIZE, record, DIR_ENTRY_SIZE);
    ++dir_count;
}

void report_rejected(void*, int record_number, const uint8_t* record) {
    say(out_stream, msg::ENTRY_CORRUPTED, record_number, reinterpret_cast<const char*>(record));
    warning_total += WARN_BAD_ENTRY;
}

void report_cut_short(void*, int records_read, int32_t entry_count) {
    say(out_stream, msg::SHORT_DIRECTORY, records_read, static_cast<int>(entry_count));
    warning_total += WARN_SHORT_DIRECTORY;
}

void open_own_file(const char* start_path) {
    // A start path too long to keep could not be opened either: the stored name is tried.
    plat::copy_path(self_path, sizeof self_path, start_path ? start_path : "");
    archive_handle = plat::open_read(self_path);
    if (archive_handle >= 0) return;
    char name[STORED_NAME_SIZE];
    read_stored_name(name);
    plat::copy_path(self_path, sizeof self_path, name);
    archive_handle = plat::open_read(self_path);
    if (archive_handle >= 0) return;
    say(err_stream, msg::CANNOT_FIND_MYSELF, self_path);
    cleanup_exit(STATUS_CANT_FIND_MYSELF);
}

}  // namespace

void load_directory(const char* start_path) {
    open_own_file(start_path);

    int64_t directory_pos = locate_directory(archive_handle, archive_trailer);
    if (directory_pos == LOCATE_NOT_AN_ARCHIVE) {
        say(err_stream, msg::NOT_AN_ARCHIVE, self_path);
        cleanup_exit(STATUS_NOT_AN_ARCHIVE);
    }
    if (directory_pos == LOCATE_NEGATIVE_DIRECTORY) {
        say(err_stream, msg::DIRECTORY_CORRUPTED, self_path);
        cleanup_exit(STATUS_DIRECTORY_CORRUPTED);
    }

    int32_t count = trailer_entry_count(archive_trailer);
    read_directory_records(archive_handle, directory_pos, archive_trailer,
                           directory_visitor{nullptr, keep_record, report_rejected, report_cut_short});
    if (dir_count == 0 && count != 0) {
        say(err_stream, msg::TOO_CORRUPTED, self_path);
        cleanup_exit(STATUS_TOO_CORRUPTED);
    }
}
