// The platform layer on POSIX systems (Linux, macOS).
#include "platform/platform.h"
#include "platform/posix_retry.h"
#include "platform/seams.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <sys/time.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

void ensure_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

// The test ensure_standard_handles makes, asked by the tool alone (the stub keeps its copy
// inline, which the stub's size needs).
bool standard_handle_closed(handle h) { return fcntl(h, F_GETFD) == -1 && errno == EBADF; }

void start_path(const char* argv0, char* out) {
    out[0] = '\0';
    if (argv0 == nullptr) return;
    if (argv0[0] == '\0' || strchr(argv0, '/') != nullptr) {
        copy_path(out, PATH_ROOM, argv0);
        return;
    }
    const char* path = getenv("PATH");
    if (path == nullptr) {
        copy_path(out, PATH_ROOM, argv0);
        return;
    }
    size_t given = strlen(argv0);
    for (const char* dir = path;; ++dir) {
        const char* end = strchr(dir, ':');
        size_t dir_length = end == nullptr ? strlen(dir) : static_cast<size_t>(end - dir);
        // An empty entry stands for the current directory. A candidate that does not fit
        // could not be opened either: it is passed over.
        const char* dir_text = dir_length == 0 ? "." : dir;
        size_t text_length = dir_length == 0 ? 1 : dir_length;
        if (text_length + 1 + given < PATH_ROOM) {
            memcpy(out, dir_text, text_length);
            out[text_length] = '/';
            memcpy(out + text_length + 1, argv0, given + 1);
            struct stat st;
            if (stat(out, &st) == 0 && S_ISREG(st.st_mode) && access(out, X_OK) == 0) return;
        }
        if (end == nullptr) break;
        dir = end;
    }
    copy_path(out, PATH_ROOM, argv0);
}

FILE* open_null_stream() {
    if (seam::fail_null_device) return nullptr;
    return fopen("/dev/null", "a");
}

void write_text(FILE* stream, const char* text) {
    fputs(text, stream);
    fflush(stream);
}

void write_formatted(FILE* stream, const char* format, va_list args) { vfprintf(stream, format, args); }

handle open_read(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : fd;
}

create_result create_exclusive(const char* path, handle* out) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        *out = fd;
        return CREATED;
    }
    return errno == EEXIST ? NAME_TAKEN : CREATE_FAILED;
}

unsigned read(handle h, void* buf, unsigned count) {
    if (count > 65535) count = 65535;
    ssize_t got = retry_interrupted([&] { return ::read(h, buf, count); });
    return got < 0 ? 0 : static_cast<unsigned>(got);
}

unsigned write(handle h, const void* buf, unsigned count) {
    if (count > 65535) count = 65535;
    count = static_cast<unsigned>(seam::fit_disk_room(count));
    if (count == 0) return 0;
    ssize_t put = retry_interrupted([&] { return ::write(h, buf, count); });
    return put < 0 ? 0 : static_cast<unsigned>(put);
}

unsigned write_two(handle h, const void* a, unsigned count_a, const void* b, unsigned count_b) {
    if (count_a + count_b > 65535) return 0;
    if (seam::disk_room != UINT64_MAX) {
        unsigned put = write(h, a, count_a);
        return put < count_a ? put : put + write(h, b, count_b);
    }
    struct iovec parts[2] = {{const_cast<void*>(a), count_a}, {const_cast<void*>(b), count_b}};
    ssize_t put = retry_interrupted([&] { return ::writev(h, parts, 2); });
    return put < 0 ? 0 : static_cast<unsigned>(put);
}

#if ZAF_LARGE_WRITES
// Each runs the system call again until everything is moved, or it moves nothing.
size_t read_large(handle h, void* buf, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = retry_interrupted([&] { return ::read(h, static_cast<uint8_t*>(buf) + done, count - done); });
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t write_large(handle h, const void* buf, size_t count) {
    count = seam::fit_disk_room(count);
    size_t done = 0;
    while (done < count) {
        ssize_t put =
            retry_interrupted([&] { return ::write(h, static_cast<const uint8_t*>(buf) + done, count - done); });
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    return done;
}
#endif

int64_t seek(handle h, int64_t offset, seek_origin origin) {
    int whence = origin == FROM_START ? SEEK_SET : origin == FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t pos = lseek(h, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

void close(handle h) { ::close(h); }
void remove_file(const char* path) { unlink(path); }
// rename() replaces an existing file (or symbolic link) of the target name atomically, so the
// old file need not be deleted first.
bool replace_file(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool reserve_space(handle h, uint64_t from, uint64_t length) {
#ifdef __linux__
    if (length == 0) return false;
    if (seam::refuse_this(seam::reservation_refusal)) {
        // As ext4 does when it runs out part way: some of the room is taken, then ENOSPC.
        uint64_t part = length < seam::reservation_part ? length : seam::reservation_part;
        if (part > 0) (void)!::fallocate(h, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(part));
        return false;
    }
    // Measured: on ext4 the writes of a large entry take about a fifth less time when the
    // room is set aside first. On tmpfs the room is memory taken at once, and nothing is
    // gained; other file systems were not measured, so they are left alone.
    constexpr long EXT4_MAGIC = 0xEF53;  // ext2, ext3 and ext4 alike
    struct statfs fs;
    if (fstatfs(h, &fs) != 0 || static_cast<long>(fs.f_type) != EXT4_MAGIC) return false;
    // Allocated beyond the end of the file, which stays empty until the writes reach it.
    return ::fallocate(h, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(length)) == 0;
#else
    (void)h;
    (void)from;
    (void)length;
    return false;
#endif
}

void release_reserved_space(handle h) {
    // Cutting a file to its own size frees the blocks set aside beyond its end.
    struct stat st;
    if (fstat(h, &st) == 0) (void)!ftruncate(h, st.st_size);
}

void set_file_time(handle h, int32_t mod_time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mod_time);
    times[1].tv_nsec = 0;
    futimens(h, times);
}

void current_directory(char* out) {
    // When the name cannot be had, or is too long to be passed to the system with a file
    // name after it, the answer is empty: targets are then named relative to the current
    // directory, as the temporary file is, and never relative to the root.
    out[0] = '\0';
    if (getcwd(out, PATH_ROOM) == nullptr || out[0] != '/') {
        out[0] = '\0';
        return;
    }
    size_t length = strlen(out);
    if (length + 1 + 12 >= PATH_MAX || length + 1 + 12 >= PATH_ROOM) {
        out[0] = '\0';
        return;
    }
    if (out[length - 1] != '/') {
        out[length] = '/';
        out[length + 1] = '\0';
    }
}

int drive_of(handle) { return 2; }

bool is_path_separator(char c) { return c == '/'; }

bool is_safe_file_name(const char* name) {
    if (name[0] == '\0') return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return strpbrk(name, "/\\:") == nullptr;
}

name_facts probe_name(const char* path) {
    name_facts facts{false, true, false};
    struct stat st;
    if (stat(path, &st) != 0) return facts;
    if (S_ISREG(st.st_mode)) {
        // A file counts when it can be opened for reading, as the existence test of DOS
        // has it. Non-blocking, in case a pipe took the file's place since the stat.
        int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat opened;
            facts.exists = true;
            facts.replaceable = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
            ::close(fd);
        }
        return facts;
    }
    // A directory, a pipe, a device or a socket: it is there, and no file may take its place.
    facts.exists = true;
    facts.replaceable = false;
    facts.directory = S_ISDIR(st.st_mode);
    return facts;
}

void time_of_day(unsigned* seconds, unsigned* hundredths) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    struct tm local;
    localtime_r(&now, &local);
    *seconds = static_cast<unsigned>(local.tm_sec) % 60;
    *hundredths = static_cast<unsigned>(tv.tv_usec / 10000);
}

void close_safe(handle h) { ::close(h); }
void remove_file_safe(const char* path) { unlink(path); }

namespace {

#ifdef __APPLE__
#define ZAF_MTIM st_mtimespec
#define ZAF_CTIM st_ctimespec
#else
#define ZAF_MTIM st_mtim
#define ZAF_CTIM st_ctim
#endif

// Nanoseconds since 1970, wrapping far beyond any real time: the stamp is only compared.
uint64_t stamp_of(const struct timespec& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void facts_from_stat(const struct stat& st, file_facts* out) {
    out->regular = S_ISREG(st.st_mode);
    out->size = static_cast<int64_t>(st.st_size);
    out->mod_time = static_cast<int64_t>(st.st_mtime);
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->mod_stamp = stamp_of(st.ZAF_MTIM);
    out->change_stamp = stamp_of(st.ZAF_CTIM);
}

}  // namespace

bool file_info(const char* path, file_facts* out) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    facts_from_stat(st, out);
    return true;
}

bool handle_info(handle h, file_facts* out) {
    struct stat st;
    if (fstat(h, &st) != 0) return false;
    facts_from_stat(st, out);
    return true;
}

path_kind kind_of_path(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return PATH_ABSENT;  // nothing can be found there
    if (S_ISREG(st.st_mode)) return PATH_REGULAR;
    if (S_ISDIR(st.st_mode)) return PATH_DIRECTORY;
    if (S_ISLNK(st.st_mode)) return PATH_LINK;
    return PATH_OTHER;
}

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool make_executable(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Execute permission wherever read permission is given.
    mode |= (mode & 0444) >> 2;
    return chmod(path, mode) == 0;
}

bool own_executable_path(char* out) {
    ssize_t n = readlink("/proc/self/exe", out, PATH_ROOM - 1);
    if (n <= 0 || static_cast<size_t>(n) >= PATH_ROOM - 1) {
        out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return true;
}

bool change_directory(const char* path) { return chdir(path) == 0; }

handle open_null_output() {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd < 0 ? -1 : fd;
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plat
