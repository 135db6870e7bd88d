// An independent reading of a self-extracting file's directory, straight from its bytes in
// memory: where the magic is, what the trailer says, which records are accepted and which
// warnings and status the program must give. Written apart from the program's own reader on
// purpose, so that the fuzz targets and the damage tests hold the program to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/records.h"
#include "base/report.h"

namespace kit {

struct directory_model {
    int status = 0;                  // the status that ends the run, 0 when loading succeeds
    int warnings = 0;                // the sum of warning codes
    int64_t directory_pos = -1;      // where the directory begins, when the trailer was usable
    std::vector<std::array<uint8_t, DIR_ENTRY_SIZE>> records;  // the accepted records
};

inline directory_model model_directory(const uint8_t* data, size_t size) {
    directory_model m;
    // The magic that begins nearest the end among those that begin in the last 2515 bytes.
    int64_t lowest = size > 2515 ? static_cast<int64_t>(size) - 2515 : 0;
    int64_t found = -1;
    for (int64_t q = static_cast<int64_t>(size) - 3; q >= lowest; --q) {
        if (data[q] == MAGIC_0 && data[q + 1] == MAGIC_1 && data[q + 2] == MAGIC_2) {
            found = q;
            break;
        }
    }
    int64_t end = found + 3;
    if (found < 0 || end < ARCHIVE_TRAILER_SIZE) {
        m.status = STATUS_NOT_AN_ARCHIVE;
        return m;
    }
    const uint8_t* trailer = data + end - ARCHIVE_TRAILER_SIZE;
    int32_t count = trailer_entry_count(trailer);
    if (count < 0 || count > MAX_ENTRIES) {
        m.status = STATUS_NOT_AN_ARCHIVE;
        return m;
    }
    int entry_size = trailer_entry_size(trailer);
    int64_t d = end - (static_cast<int64_t>(entry_size) * count + trailer_size(trailer));
    if (d < 0) {
        m.status = STATUS_DIRECTORY_CORRUPTED;
        return m;
    }
    m.directory_pos = d;
    int64_t pos = d;
    for (int32_t i = 0; i < count; ++i) {
        size_t avail = pos < static_cast<int64_t>(size) ? size - static_cast<size_t>(pos) : 0;
        if (avail > DIR_ENTRY_SIZE) avail = DIR_ENTRY_SIZE;
        if (avail == 0) {
            m.warnings += WARN_SHORT_DIRECTORY;
            break;
        }
        std::array<uint8_t, DIR_ENTRY_SIZE> rec{};
        memcpy(rec.data(), data + pos, avail);
        pos += static_cast<int64_t>(avail);
        if (entry_size > DIR_ENTRY_SIZE) pos += entry_size - DIR_ENTRY_SIZE;
        int64_t packed = entry_packed_size(rec.data());
        int64_t offset = entry_data_offset(rec.data());
        if (packed < 0 || packed > d + 1 || offset < 0 || offset > d) {
            m.warnings += WARN_BAD_ENTRY;
            continue;
        }
        m.records.push_back(rec);
    }
    if (m.records.empty() && count != 0) m.status = STATUS_TOO_CORRUPTED;
    return m;
}

}  // namespace kit
