// The directory-reading loop and its record checks, shared by the stub and the tool.
#include "archive/read_directory.h"

#include <cstring>

bool directory_record_valid(const uint8_t* record, int64_t directory_pos) {
    int64_t packed = entry_packed_size(record);
    int64_t offset = entry_data_offset(record);
    return packed >= 0 && packed <= directory_pos + 1 && offset >= 0 && offset <= directory_pos;
}

int read_directory_records(plat::handle file, int64_t directory_pos, const uint8_t trailer[ARCHIVE_TRAILER_SIZE],
                           const directory_visitor& visitor) {
    int32_t count = trailer_entry_count(trailer);
    int entry_size = trailer_entry_size(trailer);
    int accepted = 0;
    uint8_t record[DIR_ENTRY_SIZE];
    for (int16_t i = 0; i < count; ++i) {
        // A short read leaves the rest of the record zero rather than undefined.
        memset(record, 0, sizeof record);
        if (plat::read(file, record, DIR_ENTRY_SIZE) == 0) {
            visitor.cut_short(visitor.context, i, count);
            break;
        }
        if (entry_size > DIR_ENTRY_SIZE) plat::seek(file, entry_size - DIR_ENTRY_SIZE, plat::FROM_CURRENT);
        if (!directory_record_valid(record, directory_pos)) {
            record[ENTRY_NAME_SIZE] = '\0';
            visitor.rejected(visitor.context, i + 1, record);
            continue;
        }
        visitor.accepted(visitor.context, record);
        ++accepted;
    }
    return accepted;
}
