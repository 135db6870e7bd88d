// In-process runs of the program for the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "codec/codec_io.h"
#include "extract/channels.h"
#include "platform/platform.h"

namespace fuzzkit {

namespace {

void throw_on_exit(int status) { throw run_ended{status}; }

}  // namespace

void install_run_hooks() {
    plat::test_set_exit_hook(throw_on_exit);
    plat::test_leave_timer_signal(true);
}

void save_signals(saved_signals* s) {
    // Every signal number: those the C library keeps for itself cannot be read and are
    // passed over.
    for (int sig = 1; sig < NSIG; ++sig) s->saved[sig] = sigaction(sig, nullptr, &s->act[sig]) == 0;
    sigprocmask(SIG_SETMASK, nullptr, &s->mask);
}

void restore_signals(const saved_signals& s) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (s.saved[sig] && sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &s.act[sig], nullptr);
    sigprocmask(SIG_SETMASK, &s.mask, nullptr);
}

int memory_file(const char* name) {
    int fd = memfd_create(name, 0);
    if (fd < 0) {
        perror("memfd_create");
        abort();
    }
    return fd;
}

void set_contents(int fd, const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
}

std::vector<uint8_t> contents(int fd) {
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    off_t pos = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, pos);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        pos += n;
    }
    return out;
}

std::string path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void reset_run_state() {
    error_total = 0;
    warning_total = 0;
    cleanup_handle = 0;

    if (archive_handle > 2) plat::close(archive_handle);
    archive_handle = -1;
    self_path[0] = '\0';
    memset(archive_trailer, 0, sizeof archive_trailer);
    dir_count = 0;

    // The channel's buffers belong to the working memory and stay; the rest starts afresh.
    start_entry(channel.io, 0);
    channel.io.in.crc = 0;
    channel.io.plain_only = false;
}

void release_startup() {
    // startup takes these through the platform layer, whose far and huge blocks come from
    // the C heap.
    free(directory_table);
    directory_table = nullptr;
    free(arena.base);
    arena = {nullptr, 0, 0};
    channel.io.in.buf = nullptr;
    channel.io.out.buf = nullptr;
    channel.io.in.size = 0;
    channel.io.out.size = 0;
    io_buffer_size = 0;
    if (nul_stream != nullptr) fclose(nul_stream);
    nul_stream = nullptr;
    out_stream = stdout;
    err_stream = stderr;
    progress_stream = stdout;
    plat::test_set_memory_caps(0, 0);
}

std::set<int> open_descriptors() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) {
        perror("/proc/self/fd");
        abort();
    }
    while (struct dirent* e = readdir(d)) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd != dirfd(d)) fds.insert(fd);  // not the listing's own
    }
    closedir(d);
    return fds;
}

}  // namespace fuzzkit
