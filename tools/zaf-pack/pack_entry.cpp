// An input file's entry, from its data to its result line.
#include "pack_entry.h"

#include <cstdio>

#include "archive/records.h"
#include "archive_reader.h"
#include "entry_data.h"
#include "tool_output.h"
#include "tool_status.h"

// On failure the output is already closed and deleted, so the caller must return the status at
// once and not touch the file again. *position and *e change only after the data has been written.
int pack_entry(const entry_packing& p, const input_file& in, const std::string& replaced, int64_t* position,
               sfxw::entry* e) {
    output_file* file = p.file;
    streamed_entry data;
    // The third argument is the room left before data_end. The callback holds p by reference to
    // report progress.
    stream_status st = write_entry_data(file->handle, *position, p.data_end - *position,
                                        entry_source{in.path, in.examined, [&p](int64_t bytes) { progress_read(p.progress, bytes); }},
                                        p.method, p.threads, p.level, &data, file->replaces);
    switch (st) {
        case stream_status::OK:
            break;
        case stream_status::READ_FAILED:
            return abandon(file, p.progress, in.path + ": cannot be read", TOOL_WRITE_FAILED);
        case stream_status::CHANGED:
            return abandon(file, p.progress,
                           in.path + ": changed while it was read (its size, its times or the file itself are "
                                     "not what they were); pack it again when it is left alone",
                           TOOL_WRITE_FAILED);
        // The reason was kept in data.write_error by the data writer, so it does not depend on the
        // system's last error now.
        case stream_status::WRITE_FAILED:
            return abandon(file, p.progress, file->out + ": cannot write " + file->temp + " (" + data.write_error + ")",
                           TOOL_WRITE_FAILED);
        case stream_status::TOO_LARGE:
            return abandon(file, p.progress,
                           in.path + ": the self-extracting file would reach 2 GiB, beyond what its positions can address",
                           TOOL_REFUSED);
    }
    *e = sfxw::entry();
    e->name = in.name;
    e->original_size = static_cast<int32_t>(in.size);
    e->mod_time = in.mod_time;
    // This is the method really used, which under auto is decided for each file.
    e->method = data.method;
    e->crc = data.crc;
    e->packed_size = static_cast<int32_t>(data.packed_size);
    // Must be read before *position moves on: at 50000 with 1200 packed bytes, the entry gets
    // offset 50000 and the next one starts at 51200.
    e->data_offset = static_cast<int32_t>(*position);
    *position += data.packed_size;

    std::string note;
    if (in.mapped) note += "  from " + printable(in.path);
    // The comma appears only after a "from" part, giving "  from PATH, replaces NAME" or just "
    // replaces NAME".
    if (!replaced.empty()) note += (in.mapped ? ", replaces " : "  replaces ") + printable(replaced);
    // The line goes to standard output, the progress to standard error: on one terminal
    // the progress line is wiped first, so that the two do not run into each other.
    clear_progress(p.progress);
    // Twelve columns hold the longest DOS name, 8 + 1 + 3 characters.
    say("%-12s  %10lld -> %10lld  %s%s\n", printable(in.name).c_str(), static_cast<long long>(in.size),
        static_cast<long long>(data.packed_size), e->method == METHOD_LZW ? "lzw" : "stored", note.c_str());
    return TOOL_OK;
}
