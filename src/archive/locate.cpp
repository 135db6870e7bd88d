// The trailer search: ten overlapping windows of 256 bytes from the end of the file backwards.
#include "archive/directory.h"

namespace {

constexpr int WINDOW_SIZE = 256;
constexpr int WINDOW_COUNT = 10;
constexpr int WINDOW_STEP = 251;  // neighbouring windows overlap by 5 bytes

bool magic_at(const uint8_t* p) { return p[0] == MAGIC_0 && p[1] == MAGIC_1 && p[2] == MAGIC_2; }

}  // namespace

int64_t locate_directory(plat::handle file, uint8_t trailer[ARCHIVE_TRAILER_SIZE]) {
    uint8_t window[WINDOW_SIZE];
    bool found = false;
    int64_t end_pos = 0;  // the end of the archive: just past the magic
    for (int i = 1; i <= WINDOW_COUNT && !found; ++i) {
        int64_t base = plat::seek(file, -(WINDOW_STEP * i + 5), plat::FROM_END);
        bool last = false;
        if (base < 0) {
            // The file is shorter than this window's distance from the end: search it from
            // its start, and stop after this window.
            base = plat::seek(file, 0, plat::FROM_START);
            last = true;
        }
        int n = base < 0 ? 0 : static_cast<int>(plat::read(file, window, WINDOW_SIZE));
        for (int p = n - MAGIC_SIZE; p >= 0; --p) {
            if (magic_at(window + p)) {
                found = true;
                end_pos = base + p + MAGIC_SIZE;
                break;
            }
        }
        if (last) break;
    }
    if (!found) return LOCATE_NOT_AN_ARCHIVE;
    // A magic too near the start of the file leaves no room for a trailer in front of it.
    if (end_pos < ARCHIVE_TRAILER_SIZE) return LOCATE_NOT_AN_ARCHIVE;

    memset(trailer, 0, ARCHIVE_TRAILER_SIZE);
    plat::seek(file, end_pos - ARCHIVE_TRAILER_SIZE, plat::FROM_START);
    plat::read(file, trailer, ARCHIVE_TRAILER_SIZE);

    int32_t count = trailer_entry_count(trailer);
    if (count < 0 || count > MAX_ENTRIES) return LOCATE_NOT_AN_ARCHIVE;
    int64_t directory_pos =
        end_pos - (static_cast<int64_t>(trailer_entry_size(trailer)) * count + trailer_size(trailer));
    if (directory_pos < 0) return LOCATE_NEGATIVE_DIRECTORY;
    plat::seek(file, directory_pos, plat::FROM_START);
    return directory_pos;
}
