// The edited archive, from the stub to the trailer.
#include "edit_write.h"

#include <cstdio>
#include <limits>

#include "archive/records.h"
#include "commands.h"
#include "entry_data.h"
#include "host_files.h"
#include "output_file.h"
#include "pack_entry.h"
#include "progress_line.h"
#include "sfx_writer.h"
#include "tool_output.h"
#include "tool_status.h"

namespace {

constexpr int64_t MAX_ARCHIVE_END = std::numeric_limits<int32_t>::max();

void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }

void (*copy_hook)(int64_t copied) = nullptr;

// What would stop a kept entry from being copied so that extraction treats it as before:
// data that the file does not hold whole (damage, status 2), or data at offset 0 that this
// archive's extraction passes over and that data of its own would have it extract (status
// 4). Empty: none.
std::string reason_not_kept(const edit_source& src, const old_entry& e, int* status) {
    if (e.past_end) {
        *status = TOOL_DAMAGED;
        return "its data run past the end of the file";
    }
    if (entry_data_offset(e.record.data()) == 0 && src.sfx.extract_option != 'y') {
        *status = TOOL_REFUSED;
        return "it lies at data offset 0, which this file's extraction passes over; with data of its own it "
               "would be extracted";
    }
    return "";
}

// Copies count bytes at from_pos of the archive to to_pos of the output: by the system where
// it can, the rest through a buffer. Empty when done, else the failure's text.
std::string copy_bytes(const sfx_reader& archive, int64_t from_pos, const output_file& file, int64_t to_pos,
                       int64_t count) {
    plat::handle from = archive.handle;
    int64_t done = plat::copy_range(from, from_pos, file.handle, to_pos, count);
    if (done == count) return "";
    if (plat::seek(from, from_pos + done, plat::FROM_START) != from_pos + done ||
        plat::seek(file.handle, to_pos + done, plat::FROM_START) != to_pos + done)
        return write_failure(file);
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count - done, 1 << 20)));
    while (done < count) {
        unsigned want = static_cast<unsigned>(std::min<int64_t>(count - done, 65535));
        unsigned got = plat::read(from, buf.data(), want);
        if (got == 0) return archive.path + ": cannot be read";
        if (!write_all(file.handle, buf.data(), got)) return write_failure(file);
        done += got;
    }
    return "";
}

// The record of a kept entry as it is, but for where its data now begin; a stored entry's
// packed size becomes its size, as create writes it.
sfxw::entry kept_record(const old_entry& e, int64_t position) {
    const uint8_t* r = e.record.data();
    sfxw::entry out;
    out.name.assign(reinterpret_cast<const char*>(r + ENTRY_NAME_OFFSET), ENTRY_NAME_SIZE);
    out.original_size = entry_original_size(r);
    out.mod_time = entry_mod_time(r);
    out.packed_size = entry_method(r) == METHOD_STORED ? entry_original_size(r) : entry_packed_size(r);
    out.data_offset = static_cast<int32_t>(position);
    out.method = r[METHOD_OFFSET];
    out.unused[0] = r[ENTRY_UNUSED_OFFSET];
    out.unused[1] = r[ENTRY_UNUSED_OFFSET + 1];
    out.crc = entry_crc(r);
    return out;
}

// A run of the archive's bytes that goes out in one copy: kept entries whose data follow
// one another there as they will in the output.
struct pending_copy {
    int64_t from = 0, to = 0, size = 0;
};

}  // namespace

int write_edited(edit_source& src, const std::vector<edited_entry>& entries, const edit_settings& settings) {
    const std::string& path = src.sfx.path;
    if (entries.size() > static_cast<size_t>(MAX_ENTRIES)) {
        say_error("too many files: " + std::to_string(entries.size()) + ", a self-extracting file holds at most " +
                  std::to_string(MAX_ENTRIES));
        return TOOL_REFUSED;
    }
    int64_t directory_bytes = static_cast<int64_t>(entries.size()) * DIR_ENTRY_SIZE + ARCHIVE_TRAILER_SIZE;
    int64_t kept_end = src.stub_end + directory_bytes;
    int64_t total_input = 0;
    int refusal = TOOL_OK;
    for (const edited_entry& e : entries) {
        if (e.added != nullptr) {
            total_input += e.added->size;
            continue;
        }
        int status = TOOL_OK;
        std::string why = reason_not_kept(src, *e.kept, &status);
        if (!why.empty()) {
            say_error(path + ": entry " + record_name(e.kept->record) + ": " + why +
                      "; the file is left as it is (delete the entry, or extract what it holds and create it anew)");
            if (refusal == TOOL_OK) refusal = status;
        }
        kept_end += e.kept->size;
    }
    if (refusal != TOOL_OK) return refusal;
    if (kept_end > MAX_ARCHIVE_END) {
        say_error(path + ": the self-extracting file would reach 2 GiB, beyond what its positions can address");
        return TOOL_REFUSED;
    }
    std::vector<const old_entry*> kept;
    for (const edited_entry& e : entries)
        if (e.kept != nullptr) kept.push_back(e.kept);
    std::vector<std::string> irregular = irregularities(src, kept);
    if (!irregular.empty()) {
        std::string what;
        for (const std::string& i : irregular) what += (what.empty() ? "" : "; ") + i;
        say("%s: laid out as create does not lay it out (%s): written anew as create writes it, each entry "
            "with data of its own\n",
            printable(path).c_str(), what.c_str());
    }

    output_file file;
    if (!begin_output(path, &file)) return TOOL_WRITE_FAILED;
    progress_line progress;
    progress.shown = progress_wanted(total_input);
    entry_packing packing{&file, &progress, settings.method, settings.threads, settings.level,
                          MAX_ARCHIVE_END - directory_bytes};

    // The stub, and every kept entry whose data follow the last one's in the archive as they
    // will in the output, go out as one run.
    pending_copy run{0, 0, src.stub_end};
    int64_t position = src.stub_end;
    auto flush_run = [&]() -> std::string {
        std::string failure = run.size > 0 ? copy_bytes(src.sfx, run.from, file, run.to, run.size) : "";
        if (failure.empty() && run.size > 0 && copy_hook != nullptr) copy_hook(run.to + run.size);
        run = pending_copy{0, position, 0};
        return failure;
    };
    sfxw::archive layout;
    size_t added = 0, added_count = 0;
    int64_t done = 0;
    for (const edited_entry& e : entries) added_count += e.added != nullptr ? 1 : 0;
    for (const edited_entry& e : entries) {
        if (e.kept != nullptr) {
            if (run.size > 0 && run.from + run.size != e.kept->from) {
                std::string failure = flush_run();
                if (!failure.empty()) return abandon(&file, &progress, failure, TOOL_WRITE_FAILED);
            }
            if (run.size == 0) run = pending_copy{e.kept->from, position, 0};
            run.size += e.kept->size;
            layout.entries.push_back(kept_record(*e.kept, position));
            position += e.kept->size;
            continue;
        }
        std::string failure = flush_run();
        if (!failure.empty()) return abandon(&file, &progress, failure, TOOL_WRITE_FAILED);
        show_progress(&progress, done, total_input, ++added, added_count, e.added->name, e.added->size);
        sfxw::entry written;
        int status = pack_entry(packing, *e.added, e.replaces, &position, &written);
        if (status != TOOL_OK) return status;
        done += e.added->size;
        layout.entries.push_back(std::move(written));
        run = pending_copy{0, position, 0};
    }
    std::string failure = flush_run();
    if (!failure.empty()) return abandon(&file, &progress, failure, TOOL_WRITE_FAILED);
    clear_progress(&progress);

    sfxw::bytes tail = sfxw::build(layout);
    if (plat::seek(file.handle, position, plat::FROM_START) != position ||
        !write_all(file.handle, tail.data(), tail.size()))
        return abandon(&file, &progress, write_failure(file), TOOL_WRITE_FAILED);
    position += static_cast<int64_t>(tail.size());
    // Closed first: Windows renames no file over one that is open.
    plat::close(src.sfx.handle);
    src.sfx.handle = -1;
    if (!install_output(&file, &progress, position, path)) return TOOL_WRITE_FAILED;
    for (const std::string& name : settings.deleted) say("%-12s  deleted\n", printable(name).c_str());
    say("%s: %zu %s, %lld bytes (%s)\n", printable(path).c_str(), entries.size(),
        entries.size() == 1 ? "entry" : "entries", static_cast<long long>(position), settings.summary.c_str());
    return TOOL_OK;
}

void set_copy_hook(void (*hook)(int64_t copied)) { copy_hook = hook; }

bool verify_kept(const edit_source& src, const std::vector<edited_entry>& entries) {
    std::vector<dir_record> kept;
    for (const edited_entry& e : entries)
        if (e.kept != nullptr) kept.push_back(e.kept->record);
    int failed = test_entries(src.sfx, kept, true);
    if (failed == 0) return true;
    say_error(src.sfx.path + ": " + std::to_string(failed) + " of " + std::to_string(kept.size()) +
              " entries it would keep failed the test; it is left as it is");
    return false;
}
