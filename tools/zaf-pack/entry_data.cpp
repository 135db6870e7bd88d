// Entry data from a file in pieces: the compressed stream made by the piece compressor, or a
// stored copy, each with its CRC taken as the bytes go out. The file is checked after every
// reading: exactly the bytes it had when it was examined, and at the end the file read and the
// file under its path both the one examined, as it was, or the entry is refused.
#include "entry_data.h"

#include <algorithm>
#include <vector>

#include "archive/records.h"
#include "codec/crc16.h"
#include "host_files.h"
#include "piece_stream.h"
#include "platform/threads.h"

namespace {

void (*piece_read_hook)(const std::string& path, int64_t done) = nullptr;

// Whether a file is the one examined, as it was: the same file, the same size, and the same
// modification and change times to the system's finest step. A rewrite within one second
// moves the finer times; one that puts the modification time back still moves the change
// time, which no program can set; another file renamed over it is another file.
bool as_examined(const plat::file_facts& now, const plat::file_facts& examined) {
    return now.device == examined.device && now.inode == examined.inode && now.size == examined.size &&
           now.mod_stamp == examined.mod_stamp && now.change_stamp == examined.change_stamp;
}

// Reads the file from its start, piece by piece; every reading must give exactly the bytes
// the file had when examined.
struct file_reader {
    const entry_source& in;
    plat::handle h = -1;
    int64_t done = 0;
    bool short_read = false;

    explicit file_reader(const entry_source& source) : in(source) {}
    ~file_reader() {
        if (h >= 0) plat::close(h);
    }

    bool open() {
        h = plat::open_read(in.path.c_str());
        return h >= 0;
    }

    bool read(uint8_t* buf, size_t size) {
        size_t got = 0;
        while (got < size) {
            unsigned want = static_cast<unsigned>(std::min<size_t>(size - got, 65535));
            unsigned n = plat::read(h, buf + got, want);
            if (n == 0) {
                short_read = true;
                return false;
            }
            got += n;
        }
        done += static_cast<int64_t>(size);
        if (piece_read_hook != nullptr) piece_read_hook(in.path, done);
        if (in.on_read) in.on_read(done);
        return true;
    }

    // Closes the file and compares it, and the file now under its path, with the one
    // examined: READ_FAILED when the path names nothing that can be examined.
    stream_status close_and_compare() {
        plat::file_facts read_facts, path_facts;
        bool read_known = h >= 0 && plat::handle_info(h, &read_facts);
        if (h >= 0) plat::close(h);
        h = -1;
        if (!plat::file_info(in.path.c_str(), &path_facts)) return stream_status::READ_FAILED;
        if (!read_known || !as_examined(read_facts, in.examined) || !as_examined(path_facts, in.examined))
            return stream_status::CHANGED;
        return stream_status::OK;
    }

    // After the last piece: nothing more to read, and the file as it was examined.
    stream_status finish() {
        uint8_t extra;
        bool more = plat::read(h, &extra, 1) != 0;
        stream_status st = close_and_compare();
        return st == stream_status::OK && more ? stream_status::CHANGED : st;
    }

    // Why a reading stopped early: a file that changed (it ended before its size), or one
    // that cannot be read at all.
    stream_status failure() {
        if (!short_read) {
            if (h >= 0) plat::close(h);
            h = -1;
            return stream_status::READ_FAILED;
        }
        return close_and_compare() == stream_status::CHANGED ? stream_status::CHANGED : stream_status::READ_FAILED;
    }
};

// Writes everything or nothing, and keeps the count and the CRC of what went out.
struct entry_writer {
    plat::handle h;
    int64_t start;  // where the entry begins in the file
    int64_t limit;  // the most bytes this entry may take
    bool write_out_early;
    int64_t count = 0;
    uint16_t crc = 0;
    bool over_limit = false;
    bool failed = false;
    std::string error;  // the system's reason for a failed write

    bool write(const uint8_t* data, size_t size) {
        if (count + static_cast<int64_t>(size) > limit) {
            over_limit = true;
            return false;
        }
        crc = crc16_block(crc, data, size);
        const int64_t at = start + count;
        count += static_cast<int64_t>(size);
        const size_t whole = size;
        while (size > 0) {
            unsigned want = static_cast<unsigned>(std::min<size_t>(size, 65535));
            unsigned put = plat::write(h, data, want);
            if (put == 0) {
                failed = true;
                error = last_system_error();
                return false;
            }
            data += put;
            size -= put;
        }
        if (write_out_early) plat::begin_write_out(h, at, static_cast<int64_t>(whole));
        return true;
    }
};

stream_status write_failed(const std::string& reason, streamed_entry* result) {
    result->write_error = reason;
    return stream_status::WRITE_FAILED;
}

stream_status write_stored(plat::handle out, int64_t start, int64_t room, const entry_source& in,
                           streamed_entry* result) {
    int64_t file_size = in.examined.size;
    if (file_size > room) return stream_status::TOO_LARGE;
    if (plat::seek(out, start, plat::FROM_START) != start) return write_failed(last_system_error(), result);
    file_reader reader(in);
    if (!reader.open()) return stream_status::READ_FAILED;
    entry_writer writer{out, start, room, false, 0, 0, false, false, ""};
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(file_size, 1 << 20)));
    for (int64_t left = file_size; left > 0;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        if (!reader.read(buf.data(), n)) return reader.failure();
        if (!writer.write(buf.data(), n)) return write_failed(writer.error, result);
        left -= static_cast<int64_t>(n);
    }
    stream_status st = reader.finish();
    if (st != stream_status::OK) return st;
    result->method = METHOD_STORED;
    result->packed_size = writer.count;
    result->crc = writer.crc;
    return stream_status::OK;
}

}  // namespace

stream_status write_entry_data(plat::handle out, int64_t start, int64_t room, const entry_source& in,
                               const std::string& method, unsigned threads, int level, streamed_entry* result,
                               bool write_out_early) {
    bool is_auto = method == "auto";
    int64_t file_size = in.examined.size;
    // An empty file makes an empty stream, which is not smaller than the file.
    if (method == "stored" || (is_auto && file_size == 0)) return write_stored(out, start, room, in, result);

    file_reader reader(in);
    if (!reader.open()) return stream_status::READ_FAILED;
    // "auto" stops the compressed stream as soon as it is as large as the file: it can only
    // grow from there, and the stored copy will be kept.
    const int64_t limit = is_auto ? std::min(room, file_size - 1) : room;
    // Only while other threads compress does the calling thread have time for it: on one
    // thread 128 MiB of text took 1.2% longer so, a stored copy of 128 MiB 2% (-j 7).
    entry_writer writer{out, start, limit, write_out_early && threads > 1, 0, 0, false, false, ""};
    lzwc::stream_io io;
    io.read = [&reader](uint8_t* buf, size_t size) { return reader.read(buf, size); };
    io.write = [&writer](const uint8_t* data, size_t size) { return writer.write(data, size); };
    if (plat::seek(out, start, plat::FROM_START) != start) return write_failed(last_system_error(), result);
    bool complete = lzwc::compress_stream(static_cast<uint64_t>(file_size), threads, io, level);
    if (writer.failed) return write_failed(writer.error, result);
    if (!complete && !writer.over_limit) return reader.failure();
    if (complete) {
        stream_status st = reader.finish();
        if (st != stream_status::OK) return st;
        result->method = METHOD_LZW;
        result->packed_size = writer.count;
        result->crc = writer.crc;
        return stream_status::OK;
    }
    if (!is_auto) return stream_status::TOO_LARGE;
    return write_stored(out, start, room, in, result);
}

void set_piece_read_hook(void (*hook)(const std::string& path, int64_t done)) { piece_read_hook = hook; }

unsigned usable_cores() { return plat::processor_count(); }
