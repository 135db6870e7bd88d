// The input and output channels over temporary files, for tests: an archive file holding an
// entry's bytes followed by bytes that belong to the next entry (which the channel must never
// read), an output file, I/O buffers of a chosen size (each its own heap block, so that the
// sanitizer sees any step past its end) and an arena exactly as large as the decoder's two
// byte tables. The channel and every global that the channels, the stored copy and the
// decoder touch are saved when the fixture is made and put back when it goes.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/directory.h"
#include "kit/files.h"
#include "base/memory.h"
#include "base/report.h"
#include "codec/codec_io.h"
#include "codec/crc16.h"
#include "codec/lzw.h"
#include "extract/channels.h"
#include "platform/platform.h"

namespace testkit {

inline std::vector<uint8_t> read_whole_file(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return data;
    int c;
    while ((c = fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return data;
}

inline void write_whole_file(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + path);
    if (!data.empty() && fwrite(data.data(), 1, data.size(), f) != data.size())
        throw std::runtime_error("cannot write " + path);
    fclose(f);
}

class channel_fixture {
public:
    // The bytes placed after the entry in the archive file.
    static std::vector<uint8_t> next_entry_bytes() { return {0xE1, 0xE2, 0xE3, 0xE4, 0xE5}; }

    channel_fixture() : saved_(save()) {
        char pattern[] = "/tmp/zaf-unit-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        archive_path = dir + "/archive.bin";
        output_path = dir + "/output.bin";
        progress = tmpfile();
        messages = tmpfile();
        progress_stream = progress;
        out_stream = messages;
        arena_block_.assign(2 * TABLE_SIZE, 0);
        arena = {arena_block_.data(), static_cast<uint32_t>(arena_block_.size()), 0};
        set_buffers(64);
    }

    ~channel_fixture() {
        if (archive_handle > 0) plat::close(archive_handle);
        if (output_handle > 0) plat::close(output_handle);
        restore(saved_);
        plat::test_set_memory_caps(0, 0);
        if (progress) fclose(progress);
        if (messages) fclose(messages);
        remove(archive_path.c_str());
        remove(output_path.c_str());
        rmdir(dir.c_str());
    }

    channel_fixture(const channel_fixture&) = delete;
    channel_fixture& operator=(const channel_fixture&) = delete;

    // The channel's two buffers of `size` bytes each.
    void set_buffers(uint16_t size) {
        in_block_.assign(size, 0xCC);
        out_block_.assign(size, 0xCC);
        channel.io.in.buf = in_block_.data();
        channel.io.out.buf = out_block_.data();
        channel.io.in.size = size;
        channel.io.out.size = size;
        io_buffer_size = size;
    }

    // Writes the archive file (the entry's bytes, then `after`) and opens archive_handle on it
    // at the entry's first byte.
    void set_archive(const std::vector<uint8_t>& entry, const std::vector<uint8_t>& after = next_entry_bytes()) {
        std::vector<uint8_t> data = entry;
        data.insert(data.end(), after.begin(), after.end());
        write_whole_file(archive_path, data);
        if (archive_handle > 0) plat::close(archive_handle);
        archive_handle = plat::open_read(archive_path.c_str());
        if (archive_handle < 0) throw std::runtime_error("cannot open " + archive_path);
    }

    // (Re)creates the output file, empty, as output_handle.
    void open_output() {
        if (output_handle > 0) plat::close(output_handle);
        output_handle = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (output_handle < 0) throw std::runtime_error("cannot create " + output_path);
    }

    // What extract_entry does before an entry: the archive at the entry's first byte, and the
    // channels started with the limit, zero totals, empty buffers and the output file.
    void start_entry(uint32_t packed_size) {
        plat::seek(archive_handle, 0, plat::FROM_START);
        start_channels(packed_size, output_handle);
    }

    // For a child process (a death test): an output on a full disk, as output_handle. With
    // size_limit 0 it is /dev/full, which takes nothing. Otherwise it is the temporary file
    // temp_name in dir, which becomes the current directory; files may grow to size_limit
    // bytes and no further (the one where the test collects stderr too), and the file is
    // registered for deletion as the program registers its temporary file. Ends the child
    // with status 98 or 99 when it cannot be made.
    void open_full_output(const char* temp_name, rlim_t size_limit) {
        if (size_limit == 0) {
            output_handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            cleanup_handle = 0;
        } else {
            if (chdir(dir.c_str()) != 0) _exit(99);
            strcpy(temp_path, temp_name);
            output_handle = ::open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            cleanup_handle = output_handle;
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {size_limit, size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (output_handle < 0) _exit(98);
    }

    std::vector<uint8_t> output_file() const { return read_whole_file(output_path); }
    int64_t archive_position() const { return plat::seek(archive_handle, 0, plat::FROM_CURRENT); }
    std::string progress_text() const { return kit::stream_text(progress); }
    std::string message_text() const { return kit::stream_text(messages); }
    void clear_progress() {
        fclose(progress);
        progress = tmpfile();
        progress_stream = progress;
    }

    // The arena's block, for tests that fill or inspect it.
    std::vector<uint8_t>& arena_memory() { return arena_block_; }

    std::string dir, archive_path, output_path;
    plat::handle output_handle = 0;
    FILE* progress = nullptr;
    FILE* messages = nullptr;

private:
    struct saved_globals {
        entry_channel io;
        plat::handle archive, cleanup;
        uint16_t buffer_size;
        arena_state arena_copy;
        FILE *progress, *out_messages, *err_messages;
        int16_t warnings, errors;
    };

    static saved_globals save() {
        return {channel, archive_handle, cleanup_handle, io_buffer_size, arena, progress_stream, out_stream,
                err_stream, warning_total, error_total};
    }

    static void restore(const saved_globals& s) {
        channel = s.io;
        archive_handle = s.archive;
        cleanup_handle = s.cleanup;
        io_buffer_size = s.buffer_size;
        arena = s.arena_copy;
        progress_stream = s.progress;
        out_stream = s.out_messages;
        err_stream = s.err_messages;
        warning_total = s.warnings;
        error_total = s.errors;
    }

    saved_globals saved_;
    std::vector<uint8_t> arena_block_, in_block_, out_block_;
};

}  // namespace testkit
