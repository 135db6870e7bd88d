// Reading an archive's layout for editing.
#include "edit_source.h"

#include <algorithm>
#include <cstdio>

#include "archive/records.h"
#include "output_file.h"
#include "tool_status.h"

namespace {

void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }

// The bytes extraction reads for an entry: a stored entry copies its size, every other
// method is read up to its packed size.
int64_t data_size(const dir_record& r) {
    int64_t size = entry_method(r.data()) == METHOD_STORED ? entry_original_size(r.data()) : entry_packed_size(r.data());
    // A negative size field counts as 0, so no entry's data ends before it starts.
    return std::max<int64_t>(size, 0);
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Each status is set ahead of the check it belongs to, so a plain return false reports the right
// one. After success it still holds TOOL_DAMAGED and means nothing. Entries are appended without
// clearing, so src must come in fresh.
bool open_for_edit(const std::string& path, edit_source* src, int* status) {
    *status = TOOL_REFUSED;
    if (!output_path_allowed(path)) return false;
    sfx_reader& sfx = src->sfx;
    *status = TOOL_UNUSABLE;
    if (!open_sfx_or_report(path, &sfx)) return false;
    *status = TOOL_DAMAGED;
    if (!sfx.warnings.empty()) {
        print_reader_warnings(sfx);
        say_error(path + ": its directory is damaged, and the records it lost would be lost for good; it is left "
                         "as it is (extract what it holds, then create it anew)");
        return false;
    }
    if (!sfx.settings_found) {
        say_error(path + ": has no single settings block in front of its entries' data; it is left as it is");
        return false;
    }
    src->file_size = plat::seek(sfx.handle, 0, plat::FROM_END);
    // Ends up as the lowest data offset above 0, or the directory's position when there is none: a
    // directory at 90000 with data at 60000 and 40000 gives 40000. Offset 0 is left out, as it
    // would pull the end of the stub down to 0.
    src->stub_end = sfx.directory_pos;
    for (const dir_record& r : sfx.records) {
        old_entry e;
        e.record = r;
        e.from = entry_data_offset(r.data());
        e.size = data_size(r);
        // Data that ends exactly at the end of the file is not past it: 100 bytes from 900 fit a
        // file of 1000.
        e.past_end = e.from + e.size > src->file_size;
        if (e.from > 0) src->stub_end = std::min(src->stub_end, e.from);
        src->entries.push_back(e);
    }
    return true;
}

// Records or a trailer area of other sizes, bytes after the trailer, and among the entries
// kept: entries at data offset 0, stored entries whose packed size is not their size, and
// entries whose data overlap (shared data among them).
std::vector<std::string> irregularities(const edit_source& src, const std::vector<const old_entry*>& kept) {
    const sfx_reader& sfx = src.sfx;
    std::vector<std::string> out;
    int entry_size = trailer_entry_size(sfx.trailer);
    int area = trailer_size(sfx.trailer);
    if (entry_size != DIR_ENTRY_SIZE) out.push_back("records of " + std::to_string(entry_size) + " bytes");
    if (area != ARCHIVE_TRAILER_SIZE) out.push_back("a trailer area of " + std::to_string(area) + " bytes");
    // The cast comes before the multiplication, so that the directory's length is worked out in 64
    // bits.
    int64_t end = sfx.directory_pos + static_cast<int64_t>(sfx.entry_count) * entry_size + area;
    if (src.file_size > end)
        out.push_back(plural(static_cast<size_t>(src.file_size - end), "byte", "bytes") + " after the trailer");
    size_t at_zero = 0, stored_sizes = 0;
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const old_entry* e : kept) {
        const uint8_t* r = e->record.data();
        if (entry_data_offset(r) == 0) ++at_zero;
        if (entry_method(r) == METHOD_STORED && entry_packed_size(r) != entry_original_size(r)) ++stored_sizes;
        // Empty entries are left out, since they share no byte with another.
        if (e->size > 0) spans.push_back({e->from, e->from + e->size});
    }
    // Sorted by start, so one pass that remembers the furthest end so far finds every span
    // starting inside an earlier one.
    std::sort(spans.begin(), spans.end());
    size_t overlapping = 0;
    int64_t reach = -1;
    for (const auto& s : spans) {
        // Spans that only touch do not count: 100 to 200, then 200 to 300.
        if (s.first < reach) ++overlapping;
        // The maximum matters when a long span holds short ones: after 0 to 100 and 10 to 20, a
        // span from 50 still overlaps the first, which a reach of 20 would miss.
        reach = std::max(reach, s.second);
    }
    if (at_zero > 0) out.push_back(plural(at_zero, "entry", "entries") + " at data offset 0");
    if (stored_sizes > 0)
        out.push_back(plural(stored_sizes, "stored entry", "stored entries") + " whose packed size is not its size");
    if (overlapping > 0) out.push_back("entries whose data overlap or are shared");
    return out;
}
